#pragma once
// Calls on the stand-in's ADO objects as an automation client makes them, through IDispatch: members
// by name, the arguments in the order of the call, and everything Invoke reports. (Windows build only.)
#include "platform/Com_win.h"

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <oaidl.h>
#include <objbase.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace station::testing {

using Var = platform::ComVariant;

// A one-dimensional array of n elements of type vt.
inline Var arrayVar(VARTYPE vt, ULONG n) {
    Var a;
    a.v.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    a.v.parray = SafeArrayCreateVector(vt, 0, n);
    return a;
}

// An object, with a reference of its own.
inline Var objectVar(IUnknown* p, VARTYPE vt = VT_DISPATCH) {
    Var o;
    o.v.vt = vt;
    o.v.punkVal = p;
    p->AddRef();
    return o;
}

// Arguments in the order of the call.
template <class... A> std::vector<Var> vars(A&&... args) {
    std::vector<Var> out;
    (out.push_back(std::move(args)), ...);
    return out;
}

// What one Invoke returned and reported.
struct Outcome {
    HRESULT hr = E_FAIL;
    Var result;
    SCODE scode = 0;
    std::wstring source, description;
    UINT argError = ~0u;
};

class Automation {
  public:
    Automation() = default;
    explicit Automation(IDispatch* p) : p_(p) {} // takes the reference

    // A new object of the class that progId names.
    static Automation create(const wchar_t* progId) {
        CLSID clsid{};
        IDispatch* p = nullptr;
        HRESULT hr = CLSIDFromProgID(progId, &clsid);
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&p));
        EXPECT_EQ(hr, S_OK) << "cannot create " << progId;
        return Automation(p);
    }
    // The object an outcome holds, which must be one.
    static Automation from(Outcome&& o) {
        EXPECT_EQ(o.hr, S_OK) << o.description;
        if (o.result.v.vt != VT_DISPATCH || !o.result.v.pdispVal) {
            ADD_FAILURE() << "no object but variant type " << o.result.v.vt;
            return Automation();
        }
        return Automation(std::exchange(o.result.v.pdispVal, nullptr));
    }

    explicit operator bool() const { return static_cast<bool>(p_); }
    IDispatch* get() const { return p_.get(); }

    DISPID id(const wchar_t* name) const {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        p_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return id;
    }

    // args in the order of the call, shallow: they stay the caller's. A put's value is the last. result:
    // where Invoke writes its result, the outcome's own when null.
    Outcome invokeId(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr) const {
        std::reverse(args.begin(), args.end());
        DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        DISPID named = DISPID_PROPERTYPUT;
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        Outcome o;
        EXCEPINFO info{};
        o.hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result : &o.result.v,
                          &info, &o.argError);
        o.scode = info.scode;
        o.source = text(info.bstrSource);
        o.description = text(info.bstrDescription);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        return o;
    }
    template <class... A> Outcome invoke(const wchar_t* name, WORD flags, const A&... args) const {
        return invokeId(id(name), flags, {args.v...});
    }

    // The common calls, which must succeed.
    template <class... A> Var get(const wchar_t* name, const A&... args) const {
        return succeeded(name, invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args...));
    }
    template <class... A> Var call(const wchar_t* name, const A&... args) const {
        return succeeded(name, invoke(name, DISPATCH_METHOD, args...));
    }
    void put(const wchar_t* name, const Var& value) const {
        succeeded(name, invoke(name, DISPATCH_PROPERTYPUT, value));
    }
    template <class... A> Automation object(const wchar_t* name, const A&... args) const {
        return from(invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args...));
    }

  private:
    static std::wstring text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
    static Var succeeded(const wchar_t* name, Outcome&& o) {
        EXPECT_EQ(o.hr, S_OK) << "calling " << name << ": " << o.description;
        return std::move(o.result);
    }

    platform::ComRef<IDispatch> p_;
};

} // namespace station::testing
