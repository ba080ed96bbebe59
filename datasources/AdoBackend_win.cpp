/*
 * Drives ADO by late binding: each call goes through IDispatch by name or DISPID, and every failed
 * call becomes a DataError built from the HRESULT and the EXCEPINFO. A session creates an
 * ADODB.Connection, through the factory that the thread's innermost AdoScope keeps or else by
 * CoCreateInstance, then sets its cursor location, connection string and Prompt, and opens it.
 * execute runs Connection.Execute and wraps the returned recordset in AdoRows, which walks rows
 * with cached DISPIDs and reuses Field objects across rows. AdoScope objects form a per-thread
 * stack through currentScope, each restoring the one it hid. variantFromOle turns each field's
 * VARIANT into the backend-neutral Variant.
 */
#include "datasources/AdoBackend.h"

#include "datasources/DataError.h"
#include "platform/Com_win.h"

#include <utility>
#include <vector>

namespace datasources {
namespace {

// ADO's constants.
constexpr long kPromptNever = 4;        // adPromptNever
// State is a bit mask, so an object that is open and also reports other bits still counts as open.
constexpr long kStateOpen = 1;          // adStateOpen
constexpr DISPID kValue = DISPID_VALUE; // a Field's and a Property's Value
const wchar_t* const kConnectionProgId = L"ADODB.Connection";

// The innermost AdoScope of this thread: COM objects belong to the apartment that made them.
thread_local AdoScope* currentScope = nullptr;

using Var = platform::ComVariant;

// The text is composed before the three BSTRs that EXCEPINFO owns are freed; the error code
// prefers the server's scode to the call's HRESULT.
[[noreturn]] void fail(HRESULT hr, EXCEPINFO& info) {
    const std::wstring text = oleErrorText(info, hr);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    throw DataError(text, static_cast<std::uint32_t>(info.scode ? info.scode : hr));
}

// Late binding through IDispatch: no ADO headers or interface versions needed, the names are ADO's.
class Dispatch {
  public:
    Dispatch() = default;
    // No AddRef here: the caller's reference moves into p_.
    explicit Dispatch(IDispatch* p) : p_(p) {} // takes the reference
    explicit operator bool() const { return static_cast<bool>(p_); }

    // A new ADODB.Connection: through the class factory that the thread's AdoScope keeps, else by
    // CoCreateInstance. COM must have started on this thread.
    static Dispatch createConnection() {
        IDispatch* p = nullptr;
        HRESULT hr = S_OK;
        if (currentScope) {
            hr = currentScope->createConnection(&p);
        } else {
            CLSID clsid;
            hr = CLSIDFromProgID(kConnectionProgId, &clsid);
            if (SUCCEEDED(hr))
                hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                      reinterpret_cast<void**>(&p));
        }
        // Neither path fills an EXCEPINFO, so the error text comes from the system's text for hr.
        if (FAILED(hr)) {
            EXCEPINFO none{};
            fail(hr, none);
        }
        return Dispatch(p);
    }

    // args in the order of the call; DISPATCH_METHOD or a property get/put.
    Var invoke(DISPID id, WORD kind, std::vector<Var> args = {}) {
        // IDispatch::Invoke takes positional arguments last-first, so they are reversed; the
        // VARIANTs stay owned by args, which lives until Invoke returns.
        std::vector<VARIANT> reversed;
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            reversed.push_back(it->v);
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        // A property put must name its single argument DISPID_PROPERTYPUT and takes no result
        // pointer.
        DISPID named = DISPID_PROPERTYPUT;
        if (kind == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        Var result;
        EXCEPINFO info{};
        const HRESULT hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params,
                                      kind == DISPATCH_PROPERTYPUT ? nullptr : &result.v, &info, nullptr);
        if (FAILED(hr)) {
            // Some servers leave EXCEPINFO empty and give a callback to fill it; it must run
            // before fail reads the description.
            if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
            fail(hr, info);
        }
        return result;
    }
    Var invoke(const wchar_t* name, WORD kind, std::vector<Var> args = {}) {
        return invoke(id(name), kind, std::move(args));
    }

    Var get(const wchar_t* name) { return invoke(name, DISPATCH_PROPERTYGET); }
    void put(const wchar_t* name, Var value) {
        std::vector<Var> args;
        args.push_back(std::move(value));
        invoke(name, DISPATCH_PROPERTYPUT, std::move(args));
    }
    Var call(const wchar_t* name, std::vector<Var> args = {}) {
        return invoke(name, DISPATCH_METHOD, std::move(args));
    }

    // An object-valued property or result.
    static Dispatch from(Var value) {
        // Takes the object's reference out of value and leaves null in its place, so the new
        // Dispatch holds it alone.
        if (value.v.vt != VT_DISPATCH || !value.v.pdispVal)
            throw DataError("ADO returned no object where one was expected");
        return Dispatch(std::exchange(value.v.pdispVal, nullptr));
    }

    // A name lookup costs a GetIDsOfNames round trip on every call, which is why AdoRows resolves
    // EOF and MoveNext once.
    DISPID id(const wchar_t* name) {
        DISPID id = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        const HRESULT hr = p_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) {
            EXCEPINFO none{};
            fail(hr, none);
        }
        return id;
    }

  private:
    platform::ComRef<IDispatch> p_;
};

// An ADO recordset: with a client-side cursor static, fully fetched, its count exact; with the
// server-side cursor forward-only, its RecordCount -1.
class AdoRows : public ResultSet {
  public:
    explicit AdoRows(Dispatch recordset) : rs_(std::move(recordset)) {
        eof_ = rs_.id(L"EOF");
        moveNext_ = rs_.id(L"MoveNext");
    }

    // A command without rows gives a closed recordset (State adStateClosed), which fails every other call.
    bool isOpen() const override {
        Var state = rs_.get(L"State");
        // Converts in place whatever integer type ADO returned, so the mask test below reads lVal.
        if (FAILED(VariantChangeType(&state.v, &state.v, 0, VT_I4))) throw DataError("ADO returned no state");
        return (state.v.lVal & kStateOpen) != 0;
    }
    bool atEnd() const override {
        const Var v = rs_.invoke(eof_, DISPATCH_PROPERTYGET);
        // Anything but a true VT_BOOL counts as not at the end.
        return v.v.vt == VT_BOOL && v.v.boolVal != VARIANT_FALSE;
    }
    void moveFirst() override { rs_.call(L"MoveFirst"); }
    std::int64_t rowCount() const override {
        Var v = rs_.get(L"RecordCount");
        // Under a server-side cursor RecordCount is -1, and that -1 is returned as it is.
        if (FAILED(VariantChangeType(&v.v, &v.v, 0, VT_I8))) throw DataError("ADO returned no row count");
        return v.v.llVal;
    }
    Variant field(int index) override {
        // A negative ordinal is refused with ADO's own text for a missing item, so callers see the
        // same message either way.
        if (index < 0)
            throw DataError(
                "Item cannot be found in the collection corresponding to the requested name or ordinal");
        const auto i = static_cast<std::size_t>(index);
        // Example: the first field(3) grows fields_ to four empty slots and fetches Fields.Item(3)
        // once; later rows reuse that Field and only read its Value.
        if (i >= fields_.size()) fields_.resize(i + 1);
        if (!fields_[i]) {
            Dispatch fields = Dispatch::from(rs_.get(L"Fields"));
            std::vector<Var> args;
            args.emplace_back(static_cast<long>(index));
            // Item is invoked as both property get and method, so either form that the collection
            // exposes is accepted.
            fields_[i] = Dispatch::from(
                fields.invoke(L"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args)));
        }
        const Var value = fields_[i].invoke(kValue, DISPATCH_PROPERTYGET);
        return variantFromOle(value.v);
    }
    void moveNext() override { rs_.invoke(moveNext_, DISPATCH_METHOD); }

  private:
    mutable Dispatch rs_;          // reading EOF or the count changes nothing, but COM calls are not const
    std::vector<Dispatch> fields_; // ADO's Field objects follow the current row
    DISPID eof_ = 0;
    DISPID moveNext_ = 0;
};

class AdoSession : public Session {
  public:
    AdoSession(const std::wstring& connectionString, CursorLocation location)
        : connection_(Dispatch::createConnection()) {
        // Cursor location and connection string must be set before Open; the location enum is
        // passed as its number.
        connection_.put(L"CursorLocation", Var(static_cast<long>(location)));
        connection_.put(L"ConnectionString", Var(connectionString));
        try {
            std::vector<Var> args;
            // Prompt is set through the provider's Properties collection to adPromptNever, so Open
            // never shows a login dialog.
            args.emplace_back(std::wstring(L"Prompt"));
            Dispatch property =
                Dispatch::from(Dispatch::from(connection_.get(L"Properties"))
                                   .invoke(L"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args)));
            property.invoke(kValue, DISPATCH_PROPERTYPUT, [] {
                std::vector<Var> value;
                value.emplace_back(kPromptNever);
                return value;
            }());
        } catch (const DataError&) {
            // A provider without the property never prompts.
        }
        // Open is called without arguments, so it uses the ConnectionString set above.
        connection_.call(L"Open");
    }
    // Only an open connection is closed, and any DataError is swallowed because a destructor must
    // not throw.
    ~AdoSession() override {
        try {
            Var state = connection_.get(L"State");
            if (state.v.vt == VT_I4 && (state.v.lVal & kStateOpen)) connection_.call(L"Close");
        } catch (const DataError&) {
            // Closing is best effort; the object goes anyway.
        }
    }

    std::unique_ptr<ResultSet> execute(const std::wstring& text, CommandType type) override {
        // Execute takes the command text, RecordsAffected passed as missing, and the command type
        // as its Options.
        std::vector<Var> args;
        args.emplace_back(text);
        args.push_back(Var::missing());
        args.emplace_back(static_cast<long>(type));
        return std::make_unique<AdoRows>(Dispatch::from(connection_.call(L"Execute", std::move(args))));
    }

  private:
    Dispatch connection_;
};

class AdoBackend : public Backend {
  public:
    std::unique_ptr<Session> open(const std::wstring& connectionString, CursorLocation location) override {
        return std::make_unique<AdoSession>(connectionString, location);
    }
};

} // namespace

// Pushes this scope as the thread's current one and remembers the scope it hides.
AdoScope::AdoScope() : outer_(std::exchange(currentScope, this)) {}

// The outer scope is restored first; LockServer(FALSE) balances the lock taken in createConnection
// before the last reference goes.
AdoScope::~AdoScope() {
    currentScope = outer_;
    if (!factory_) return;
    factory_->LockServer(FALSE);
    factory_->Release();
}

// The factory is fetched on first use; after a failure nothing is kept, so the next call tries
// again.
HRESULT AdoScope::createConnection(IDispatch** out) {
    *out = nullptr;
    if (!factory_) {
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(kConnectionProgId, &clsid);
        IClassFactory* factory = nullptr;
        if (SUCCEEDED(hr))
            hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
        // Locked, the server stays loaded while the factory is kept, whatever COM's unused-library sweep.
        if (SUCCEEDED(hr)) {
            hr = factory->LockServer(TRUE);
            // Without the lock the factory is released at once and not kept.
            if (FAILED(hr)) factory->Release();
        }
        if (FAILED(hr)) return hr;
        factory_ = factory;
    }
    return factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(out));
}

Backend& adoBackend() {
    // One backend for the whole program, built on first call.
    static AdoBackend backend;
    return backend;
}

std::wstring oleErrorText(const EXCEPINFO& info, HRESULT hr) {
    const HRESULT code = info.scode ? info.scode : hr;
    const std::wstring_view description =
        info.bstrDescription ? std::wstring_view(info.bstrDescription, SysStringLen(info.bstrDescription))
                             : std::wstring_view();
    return errorText(description, static_cast<std::uint32_t>(code));
}

// VT_EMPTY and VT_NULL stay distinct; VT_INT and VT_UINT map to the 32-bit types; VT_CY passes its
// scaled 64-bit integer and VT_DATE its OLE date double unchanged.
Variant variantFromOle(const VARIANT& v) {
    switch (v.vt) {
    case VT_EMPTY:
        return Variant();
    case VT_NULL:
        return Variant::null();
    case VT_I1:
        return Variant::fromSigned(VarType::Int8, v.cVal);
    case VT_I2:
        return Variant::fromSigned(VarType::Int16, v.iVal);
    case VT_I4:
        return Variant::fromSigned(VarType::Int32, v.lVal);
    case VT_INT:
        return Variant::fromSigned(VarType::Int32, v.intVal);
    case VT_I8:
        return Variant::fromSigned(VarType::Int64, v.llVal);
    case VT_UI1:
        return Variant::fromUnsigned(VarType::UInt8, v.bVal);
    case VT_UI2:
        return Variant::fromUnsigned(VarType::UInt16, v.uiVal);
    case VT_UI4:
        return Variant::fromUnsigned(VarType::UInt32, v.ulVal);
    case VT_UINT:
        return Variant::fromUnsigned(VarType::UInt32, v.uintVal);
    case VT_UI8:
        return Variant::fromUnsigned(VarType::UInt64, v.ullVal);
    case VT_R4:
        return Variant::fromReal(VarType::Real4, v.fltVal);
    case VT_R8:
        return Variant::real(v.dblVal);
    case VT_CY:
        return Variant::currency(v.cyVal.int64);
    case VT_DATE:
        return Variant::date(v.date);
    case VT_BOOL:
        return Variant::boolean(v.boolVal != VARIANT_FALSE);
    case VT_DECIMAL: {
        DecimalValue d;
        d.scale = v.decVal.scale;
        // The 96-bit magnitude is split into Hi32 and Lo64; the sign and the scale are carried
        // separately.
        d.negative = (v.decVal.sign & DECIMAL_NEG) != 0;
        d.hi32 = v.decVal.Hi32;
        d.lo64 = v.decVal.Lo64;
        return Variant::decimal(d);
    }
    case VT_BSTR:
        // A null BSTR is read as empty text.
        return Variant::text(v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : std::wstring());
    default:
        // Every other type, including arrays, objects and by-reference values, is refused with its
        // numeric vt.
        throw DataError("A field of variant type " + std::to_string(v.vt) + " cannot be read");
    }
}

} // namespace datasources
