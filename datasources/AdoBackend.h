#pragma once
// ADO through COM, as on a real WinCC station: client-side cursors, no login prompt, the data
// layer's default time-outs (15 s to open, 30 s per command). Windows build only.
#include "datasources/Backend.h"
#include "datasources/Variant.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <oaidl.h>
#include <objbase.h>
#endif

namespace datasources {

Backend& adoBackend();

#ifdef _WIN32
// ADO on this thread while one lives, held by each entry point inside its platform::ComApartment:
// ADODB.Connection's class factory is looked up at the first connection and kept, locked, so that each
// further connection costs the factory's CreateInstance (a microsecond) instead of a CoCreateInstance
// (under Wine about a millisecond of registry reading; Connect opens one for each archive). At its end
// the factory is unlocked and released, before COM ends. Without one each connection is created anew.
class AdoScope {
  public:
    AdoScope();
    ~AdoScope();
    AdoScope(const AdoScope&) = delete;
    AdoScope& operator=(const AdoScope&) = delete;

    // A new ADODB.Connection with one reference, through the kept factory.
    HRESULT createConnection(IDispatch** out);

  private:
    IClassFactory* factory_ = nullptr;
    AdoScope* outer_; // the scope this one hides on its thread, restored at its end
};

// A field's value as ADO returns it. Types that no source delivers (arrays, objects) are a DataError.
Variant variantFromOle(const VARIANT& value);

// The error text of a failed ADO call: the description the provider, server or ADO gave (composed
// by errorText), else the system's text for the code. Wide, as COM hands it over: a name in a script
// that the ANSI code page lacks stays whole.
std::wstring oleErrorText(const EXCEPINFO& info, HRESULT hr);
#endif

} // namespace datasources
