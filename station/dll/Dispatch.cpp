/*
 * Implements the IDispatch plumbing that every automation object here shares. Invoke clears the
 * result, then dispatch checks the interface id, finds the member in the object's table, checks
 * the named-argument rules and hands an Args view of the parameters to the object's call. Anything
 * that call or Args throws comes back through failure and described as an HRESULT, with EXCEPINFO
 * filled for ADO and data errors. The set helpers clear a VARIANT before writing it. Items
 * enumerates a fixed list of dispatch pointers, holding one reference to each.
 */
#include "station/dll/Dispatch.h"

#include "datasources/DataError.h"
#include "platform/CodePage.h"

#include <cwchar>
#include <new>

namespace station::com {

// Incremented once per Invoke on any object. Being atomic, increments made at the same time are
// not lost.
std::atomic<long long> dispatchCalls{0};

namespace {

// The source reported for errors that are not one of a member's own AdoErrors.
const wchar_t* const kStationSource = L"TarvelloStation";

// A member's switch met an id that its table lacks.
struct MemberNotFound {};

// Turns an ADO error number into a failing HRESULT with FACILITY_CONTROL, so 3704 becomes
// 0x800A0E78.
AdoError adoError(unsigned number, const wchar_t* text) {
    return {MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number), text};
}

// A caller that leaves out an optional argument passes VT_ERROR carrying DISP_E_PARAMNOTFOUND.
bool isMissing(const VARIANT& v) {
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// Unwraps one level of by-reference variant, so a variable that a script passes by reference is
// read as its value. A null pointer leaves the wrapper itself.
const VARIANT& followed(const VARIANT& v) {
    return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? *v.pvarVal : v;
}

// The argument at index in rgvarg, which must be a value: no member takes an array or an object, whose
// conversion would call into the caller's object or read an array as a string.
const VARIANT& scalar(const DISPPARAMS& params, UINT index) {
    const VARIANT& v = followed(params.rgvarg[index]);
    const VARTYPE type = v.vt & VT_TYPEMASK;
    // The check comes after unwrapping, so an array or object passed by reference is refused too.
    // The index reported is the rgvarg position.
    if ((v.vt & VT_ARRAY) || type == VT_DISPATCH || type == VT_UNKNOWN) throw TypeMismatch{index};
    return v;
}

// The value as vt, or adErrInvalidArgument.
VARIANT converted(const VARIANT& v, VARTYPE vt) {
    VARIANT out;
    VariantInit(&out);
    // The converted VARIANT belongs to the caller, who must clear it when it holds a string.
    if (FAILED(VariantChangeType(&out, const_cast<VARIANT*>(&v), 0, vt))) throw invalidArgument();
    return out;
}

std::wstring textOf(const VARIANT& v) {
    VARIANT t = converted(v, VT_BSTR);
    // The length comes from SysStringLen, so embedded nulls survive. A null BSTR reads as empty.
    std::wstring text(t.bstrVal ? t.bstrVal : L"", t.bstrVal ? SysStringLen(t.bstrVal) : 0);
    VariantClear(&t);
    return text;
}

long integerOf(const VARIANT& v) {
    // A VT_I4 holds nothing to free, so no clear is needed. "12" gives 12, while "abc" fails and
    // throws invalidArgument.
    return converted(v, VT_I4).lVal;
}

HRESULT raise(EXCEPINFO* exception, const wchar_t* source, HRESULT code, const std::wstring& text) {
    if (exception) {
        *exception = EXCEPINFO{};
        exception->bstrSource = SysAllocString(source);
        exception->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        exception->scode = code;
    }
    return DISP_E_EXCEPTION;
}

// What the exception being handled means to an automation client: rethrows it and answers for each
// kind. Describing it may itself throw, for want of memory.
HRESULT described(const wchar_t* source, EXCEPINFO* exception, UINT* argError) {
    try {
        // Valid only inside a catch handler; failure is called from Invoke's catch.
        throw;
    } catch (const TypeMismatch& e) {
        if (argError) *argError = e.argument;
        return DISP_E_TYPEMISMATCH;
    } catch (const MemberNotFound&) {
        return DISP_E_MEMBERNOTFOUND;
    } catch (const AdoError& e) {
        return raise(exception, source, e.code, e.text);
    } catch (const datasources::DataError& e) {
        // A source's failure carries the source's own words and code.
        const HRESULT code = e.code() ? static_cast<HRESULT>(e.code()) : E_FAIL;
        return raise(exception, kStationSource, code, e.description());
    } catch (const std::bad_alloc&) {
        // Returned without EXCEPINFO, which would need more memory.
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return raise(exception, kStationSource, E_FAIL, platform::fromAnsi(e.what()));
    } catch (...) {
        return raise(exception, kStationSource, E_UNEXPECTED, L"The stand-in station failed unexpectedly");
    }
}

// Anything thrown while describing, such as a string allocation, becomes E_OUTOFMEMORY, so nothing
// escapes Invoke.
HRESULT failure(const wchar_t* source, EXCEPINFO* exception, UINT* argError) noexcept {
    try {
        return described(source, exception, argError);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace

// These factories return the error and leave throwing it to the caller.
AdoError invalidArgument() {
    return adoError(3001, L"Arguments are of the wrong type, are out of acceptable range, or are in conflict "
                          L"with one another.");
}
AdoError noCurrentRecord() {
    return adoError(3021, L"Either BOF or EOF is True, or the current record has been deleted. Requested "
                          L"operation requires a current record.");
}
AdoError itemNotFound() {
    return adoError(3265, L"Item cannot be found in the collection corresponding to the requested name or "
                          L"ordinal.");
}
AdoError objectClosed() {
    return adoError(3704, L"Operation is not allowed when the object is closed.");
}
AdoError objectOpen() {
    return adoError(3705, L"Operation is not allowed when the object is open.");
}
AdoError providerNotFound() {
    return adoError(3706, L"Provider cannot be found. It may not be properly installed.");
}

void unknownMember() {
    // Throwing lets a call's switch end its default case without returning. described maps it to
    // DISP_E_MEMBERNOTFOUND.
    throw MemberNotFound{};
}

// A put's value sits in rgvarg[0] and is not positional: cArgs 2 with a put leaves one positional
// argument. With cArgs 0 the count stays 0 rather than underflowing.
Args::Args(const DISPPARAMS& params, bool put)
    : params_(params), positional_(params.cArgs - (put && params.cArgs ? 1 : 0)), put_(put) {}

bool Args::missing(std::size_t i) const {
    // An omitted argument and one past the end both count as missing. An array still throws a type
    // mismatch here, through at.
    return i >= positional_ || isMissing(at(i));
}

const VARIANT& Args::at(std::size_t i) const {
    if (i >= positional_) throw invalidArgument();
    // rgvarg is in reverse order: with cArgs 3, argument 0 is rgvarg[2].
    return scalar(params_, static_cast<UINT>(params_.cArgs - 1 - i));
}

std::wstring Args::text(std::size_t i) const {
    return textOf(at(i));
}

long Args::integer(std::size_t i) const {
    return integerOf(at(i));
}

VARIANT* Args::out(std::size_t i) const {
    if (i >= positional_) return nullptr;
    VARIANT& v = params_.rgvarg[params_.cArgs - 1 - i];
    // Only a by-reference variant can receive a value. Other forms give null, so the member skips
    // writing.
    return v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : nullptr;
}

const VARIANT& Args::putValue() const {
    // The put value is rgvarg[0], the argument named DISPID_PROPERTYPUT.
    if (!put_ || params_.cArgs == 0) throw invalidArgument();
    return scalar(params_, 0);
}

std::wstring Args::putText() const {
    return textOf(putValue());
}

long Args::putInteger() const {
    return integerOf(putValue());
}

HRESULT Object::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0; // no type library: names are resolved by GetIDsOfNames
    return S_OK;
}

HRESULT Object::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

// Allocates nothing and cannot throw.
HRESULT Object::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    // Only names[0] is matched. Later names would be named arguments, so each stays DISPID_UNKNOWN
    // and the call fails while ids[0] is still set.
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (i == 0 && names[0])
            for (const Member& m : members())
                if (_wcsicmp(m.name, names[0]) == 0) ids[0] = m.id;
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME; // no named arguments either
    }
    return hr;
}

const Member* Object::member(DISPID id) const {
    for (const Member& m : members())
        if (m.id == id) return &m;
    return nullptr;
}

HRESULT Object::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* exception, UINT* argError) {
    ++dispatchCalls;
    // An [out] argument: what it held is not ours to clear.
    if (result) VariantInit(result);
    HRESULT hr;
    try {
        hr = dispatch(id, iid, lcid, flags, params, result, exception, argError);
    } catch (...) {
        hr = failure(source(), exception, argError);
    }
    // Clears a partly set result, such as an allocated string, so a failing call returns VT_EMPTY.
    if (FAILED(hr) && result) VariantClear(result);
    return hr;
}

HRESULT Object::dispatch(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argError) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const Member* m = member(id);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{};
    const DISPPARAMS& p = params ? *params : none;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A put must name exactly one argument, DISPID_PROPERTYPUT.
    if (put && (p.cNamedArgs != 1 || p.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
        return DISP_E_PARAMNOTFOUND;
    if (!put && p.cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    const Args args(p, put);
    // For rs.Fields(1), Fields takes no arguments, so the Fields object is fetched and its
    // DISPID_VALUE member, Item, is invoked with the original parameters and flags.
    if (args.count() > m->params) {
        // A member without arguments hands them to its result's default member, as a type library's
        // collection properties do: rs.Fields(1) is rs.Fields.Item(1).
        if (m->params != 0 || m->kind == Kind::Method) return DISP_E_BADPARAMCOUNT;
        VARIANT inner;
        VariantInit(&inner);
        call(id, DISPATCH_PROPERTYGET, Args(none, false), inner);
        if (inner.vt != VT_DISPATCH || !inner.pdispVal) {
            VariantClear(&inner);
            return DISP_E_BADPARAMCOUNT;
        }
        const HRESULT hr =
            inner.pdispVal->Invoke(DISPID_VALUE, iid, lcid, flags, params, result, exception, argError);
        VariantClear(&inner);
        return hr;
    }
    // A value is put only into a property that can be set, and never by reference.
    if (put && (m->kind != Kind::GetPut || !(flags & DISPATCH_PROPERTYPUT))) return DISP_E_MEMBERNOTFOUND;
    // Lets a caller pass no result while call still has a target. It is cleared on both paths, so
    // anything set in it is released.
    VARIANT scratch;
    VariantInit(&scratch);
    try {
        call(id, flags, args, result ? *result : scratch);
    } catch (...) {
        VariantClear(&scratch);
        throw;
    }
    VariantClear(&scratch);
    return S_OK;
}

void setBool(VARIANT& v, bool value) {
    // Clearing first releases whatever the variant held. Callers pass initialized variants.
    VariantClear(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void setLong(VARIANT& v, long value) {
    VariantClear(&v);
    v.vt = VT_I4;
    v.lVal = value;
}

void setText(VARIANT& v, const std::wstring& text) {
    VariantClear(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // The bad_alloc reaches described and becomes E_OUTOFMEMORY.
    if (!v.bstrVal) throw std::bad_alloc();
}

void setObject(VARIANT& v, IDispatch* object) {
    VariantClear(&v);
    v.vt = VT_DISPATCH;
    // Takes over the caller's reference without AddRef: a freshly made object arrives with its one
    // reference.
    v.pdispVal = object;
}

Items::~Items() {
    for (IDispatch* item : items_)
        item->Release();
}

// https://learn.microsoft.com/en-us/windows/win32/api/oaidl/nf-oaidl-ienumvariant-next
HRESULT Items::Next(ULONG count, VARIANT* items, ULONG* fetched) {
    if (fetched) *fetched = 0;
    if (!items) return E_INVALIDARG;
    ULONG n = 0;
    // Every slot is initialized, even past the end. Asking for 3 with 1 left fills one, sets
    // fetched to 1 and returns S_FALSE.
    for (ULONG k = 0; k < count; ++k) {
        VariantInit(&items[k]);
        if (next_ == items_.size()) continue;
        items[k].vt = VT_DISPATCH;
        items[k].pdispVal = items_[next_++];
        items[k].pdispVal->AddRef();
        ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT Items::Skip(ULONG count) {
    // next_ never exceeds the size, so this cannot underflow. Skipping past the end parks the
    // enumerator there.
    const std::size_t left = items_.size() - next_;
    if (count > left) {
        next_ = items_.size();
        return S_FALSE;
    }
    next_ += count;
    return S_OK;
}

HRESULT Items::Reset() {
    next_ = 0;
    return S_OK;
}

HRESULT Items::Clone(IEnumVARIANT** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // nothrow new and the early reserve keep exceptions out of this method, and after reserve
    // push_back cannot fail once an item has been AddRef'd.
    Items* copy = new (std::nothrow) Items();
    if (!copy) return E_OUTOFMEMORY;
    try {
        copy->items_.reserve(items_.size());
    } catch (...) {
        copy->Release();
        return E_OUTOFMEMORY;
    }
    for (IDispatch* item : items_) {
        item->AddRef();
        copy->items_.push_back(item);
    }
    // The clone starts at the original's current position.
    copy->next_ = next_;
    *out = copy;
    return S_OK;
}

} // namespace station::com
