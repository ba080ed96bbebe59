#pragma once
// The late binding that ADO's clients use, without a type library: names looked up without case,
// optional arguments that may be missing, [out] arguments by reference, and default members that
// take the arguments a member itself does not (rs(1) is rs.Fields.Item(1)). Errors leave Invoke as
// ADO raises them: DISP_E_EXCEPTION with EXCEPINFO's scode, source and description.
#include <windows.h>
// after windows.h
#include <oaidl.h>

#include <atomic>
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

// A call's arguments in the order of the call (DISPPARAMS holds them reversed), by-reference ones
// followed, and the value of a property put apart.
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

// A member of an object's interface: its name, its DISPID (DISPID_VALUE for the default member),
// and how many arguments it takes.
struct Member {
    const wchar_t* name;
    DISPID id;
    unsigned params = 0;
};

// Counts the objects alive (class factories too) and the server locks, for DllCanUnloadNow. Objects of
// several apartments change them.
extern std::atomic<long> liveObjects;
extern std::atomic<long> serverLocks;
// Counts the calls of Invoke, for the benchmarks.
extern std::atomic<long long> dispatchCalls;

class Object : public IDispatch {
  public:
    Object() { ++liveObjects; }
    virtual ~Object() { --liveObjects; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override;

  protected:
    virtual const std::vector<Member>& members() const = 0;
    // Runs a member with no more arguments than it takes; throws AdoError, or DataError for a source's
    // failure. result is never null.
    virtual void call(DISPID id, WORD flags, const Args& args, VARIANT& result) = 0;
    // EXCEPINFO's source for ADO's own errors: "ADODB.Recordset", ...
    virtual const wchar_t* source() const = 0;

  private:
    const Member* member(DISPID id) const;
    std::atomic<ULONG> refs_{1};
};

// Results.
void setBool(VARIANT& v, bool value);
void setLong(VARIANT& v, long value);
void setText(VARIANT& v, const std::wstring& text);
void setObject(VARIANT& v, IDispatch* object); // takes the reference

} // namespace station::com
