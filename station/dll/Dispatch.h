#pragma once
// The late binding that ADO's clients use, without a type library: names looked up without case,
// optional arguments that may be missing, [out] arguments by reference, and default members that
// take the arguments a member itself does not (rs(1) is rs.Fields.Item(1)). Errors leave Invoke as
// ADO raises them: DISP_E_EXCEPTION with EXCEPINFO's scode, source and description. No C++ exception
// leaves a COM method.
#include "station/dll/ComObject.h"

#include <windows.h>
// after windows.h
#include <oaidl.h>

#include <atomic>
#include <span>
#include <string>
#include <vector>

namespace station::com {

// An error as ADO raises it: an HRESULT and its text.
struct AdoError {
    HRESULT code;
    std::wstring text;
};

// ADO's own errors (ErrorValueEnum, with the texts of ADO's error reference:
// https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/errorvalueenum).
AdoError invalidArgument();  // adErrInvalidArgument 3001
AdoError noCurrentRecord();  // adErrNoCurrentRecord 3021
AdoError itemNotFound();     // adErrItemNotFound 3265
AdoError objectClosed();     // adErrObjectClosed 3704
AdoError objectOpen();       // adErrObjectOpen 3705
AdoError providerNotFound(); // adErrProviderNotFound 3706

// An argument of a kind that no member takes: an array or an object where a name, an index or a number
// is due. Invoke answers DISP_E_TYPEMISMATCH and names the argument by its index in rgvarg.
struct TypeMismatch {
    UINT argument;
};

// A call's arguments in the order of the call (DISPPARAMS holds them reversed), by-reference ones
// followed, and the value of a property put apart. Reading one that is an array or an object throws
// TypeMismatch.
class Args {
  public:
    explicit Args(const DISPPARAMS& params, bool put);
    std::size_t count() const { return positional_; }
    // Absent, or passed as missing (VT_ERROR with DISP_E_PARAMNOTFOUND).
    bool missing(std::size_t i) const;
    const VARIANT& at(std::size_t i) const; // by-reference followed
    std::wstring text(std::size_t i) const;
    long integer(std::size_t i) const;
    // An [out] argument's target, or nullptr when the caller passed none by reference.
    VARIANT* out(std::size_t i) const;
    const VARIANT& putValue() const;
    std::wstring putText() const;
    long putInteger() const;

  private:
    const DISPPARAMS& params_;
    std::size_t positional_;
    bool put_;
};

// How a member is called. A property put reaches only a property that can be set.
enum class Kind { Method, Get, GetPut };

// A member of an object's interface: its name, its DISPID (DISPID_VALUE for the default member,
// DISPID_NEWENUM for a collection's enumerator), its kind, and how many arguments it takes.
struct Member {
    const wchar_t* name;
    DISPID id;
    Kind kind;
    unsigned params = 0;
};

// Counts the calls of Invoke, for the benchmarks.
extern std::atomic<long long> dispatchCalls;

// For the end of a member's switch: an id outside its table.
[[noreturn]] void unknownMember();

class Object : public ComObject<IDispatch, IID_IDispatch> {
  public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override;

  protected:
    virtual std::span<const Member> members() const = 0;
    // Runs a member of the table with no more arguments than it takes, a put only on a GetPut member;
    // throws AdoError, TypeMismatch, or DataError for a source's failure. result is never null.
    virtual void call(DISPID id, WORD flags, const Args& args, VARIANT& result) = 0;
    // EXCEPINFO's source for ADO's own errors: "ADODB.Recordset", ...
    virtual const wchar_t* source() const = 0;

  private:
    const Member* member(DISPID id) const;
    HRESULT dispatch(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* exception, UINT* argError);
};

// Results.
void setBool(VARIANT& v, bool value);
void setLong(VARIANT& v, long value);
void setText(VARIANT& v, const std::wstring& text);
void setObject(VARIANT& v, IDispatch* object); // takes the reference

// A collection's enumerator for For Each (an IEnumVARIANT as VT_UNKNOWN) over count items, made
// now: item(i) returns item i with one reference, which the enumerator takes.
template <class Item> void setEnumerator(VARIANT& v, std::size_t count, Item item);

// The enumerator of setEnumerator: the items in order, each handed out with a reference of its own.
class Items final : public ComObject<IEnumVARIANT, IID_IEnumVARIANT> {
  public:
    ~Items() override;

    void reserve(std::size_t count) { items_.reserve(count); }
    void add(IDispatch* item) { items_.push_back(item); } // takes the reference; reserve first

    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override;

  private:
    std::vector<IDispatch*> items_;
    std::size_t next_ = 0;
};

template <class Item> void setEnumerator(VARIANT& v, std::size_t count, Item item) {
    Items* items = new Items();
    try {
        items->reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            items->add(item(i));
    } catch (...) {
        items->Release();
        throw;
    }
    VariantClear(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = items;
}

} // namespace station::com
