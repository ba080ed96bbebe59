#pragma once
// What a COM client owns: interface pointers, released once, and VARIANTs, cleared once. Both move and
// never copy.
#include <windows.h>
// after windows.h
#include <oaidl.h>
#include <unknwn.h>

#include <string>
#include <utility>

namespace platform {

// VariantInit and VariantClear are calls into oleaut32 made for every field of every row read: for
// the types that own nothing (numbers, dates, Booleans, Empty, Null, references) both only set the
// type, and are done here in place.
struct ComVariant {
    ComVariant() { v.vt = VT_EMPTY; }
    explicit ComVariant(long n) : ComVariant() {
        v.vt = VT_I4;
        v.lVal = n;
    }
    explicit ComVariant(const std::wstring& text) : ComVariant() {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    // An optional argument left out.
    static ComVariant missing() {
        ComVariant m;
        m.v.vt = VT_ERROR;
        m.v.scode = DISP_E_PARAMNOTFOUND;
        return m;
    }
    ~ComVariant() {
        if (owns(v.vt)) VariantClear(&v);
    }
    ComVariant(ComVariant&& o) noexcept : v(o.v) { o.v.vt = VT_EMPTY; }
    ComVariant& operator=(ComVariant&& o) noexcept {
        std::swap(v, o.v);
        return *this;
    }
    ComVariant(const ComVariant&) = delete;
    ComVariant& operator=(const ComVariant&) = delete;

    VARIANT v;

  private:
    // What VariantClear frees or releases: strings, objects, arrays and records.
    static bool owns(VARTYPE type) {
        if (type & VT_BYREF) return false;
        return (type & VT_ARRAY) || type == VT_BSTR || type == VT_DISPATCH || type == VT_UNKNOWN ||
               type == VT_RECORD;
    }
};

template <class T> class ComRef {
  public:
    ComRef() = default;
    explicit ComRef(T* p) : p_(p) {} // takes the reference
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComRef& operator=(ComRef&& o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

} // namespace platform
