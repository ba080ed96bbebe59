#pragma once
// ADO through COM, as on a real WinCC station: client-side cursors, no login prompt, the data
// layer's default time-outs (15 s to open, 30 s per command). Windows build only.
#include "datasources/Backend.h"
#include "datasources/Variant.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <oaidl.h>
#endif

namespace datasources {

Backend& adoBackend();

#ifdef _WIN32
// A field's value as ADO returns it. Types that no source delivers (arrays, objects) are a DataError.
Variant variantFromOle(const VARIANT& value);

// The error text of a failed ADO call: the description the provider, server or ADO gave (composed
// by errorText), else the system's text for the code. Wide, as COM hands it over: a name in a script
// that the ANSI code page lacks stays whole.
std::wstring oleErrorText(const EXCEPINFO& info, HRESULT hr);
#endif

} // namespace datasources
