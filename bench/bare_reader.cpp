// The plainest ADO client of the archive provider: what the export is held against. Opens
// ADODB.Connection (late bound, through IDispatch, as any script would), executes one archive command
// with the server-side cursor, fetches the recordset's Fields once, and reads every row's time stamp,
// value with MoveNext until EOF (the fields the export reads without its quality), writing nothing. Prints
// the rows it read. Usage: bare_reader CATALOG COMMAND [--beside-a-thread]   (COMMAND empty: opens and
// closes only). --beside-a-thread starts a second thread that only sleeps: under Wine the stand-in's
// libraries (SQLite, unixODBC) take their locks through glibc, which skips the atomic instructions
// while a process has one thread, as a Windows process never has; the export, with its writing thread,
// pays them.
#include <windows.h>
// after windows.h
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "bare_reader: %s failed: 0x%08lx\n", what, static_cast<unsigned long>(hr));
    std::exit(1);
}

DISPID idOf(IDispatch* object, const wchar_t* name) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) fail("GetIDsOfNames", hr);
    return id;
}

// args in the order of the call.
VARIANT invoke(IDispatch* object, DISPID id, WORD kind, std::vector<VARIANT> args = {}) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    DISPID named = DISPID_PROPERTYPUT;
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params,
                                      kind == DISPATCH_PROPERTYPUT ? nullptr : &result, nullptr, nullptr);
    if (FAILED(hr)) fail("Invoke", hr);
    return result;
}

VARIANT text(const std::wstring& s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return v;
}

VARIANT number(long n) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

IDispatch* object(VARIANT v) {
    if (v.vt != VT_DISPATCH || !v.pdispVal) fail("an object", E_UNEXPECTED);
    return v.pdispVal;
}

std::wstring wide(const char* s) {
    const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "--beside-a-thread") == 0)) {
        std::fprintf(stderr, "usage: bare_reader CATALOG COMMAND [--beside-a-thread]\n");
        return 2;
    }
    if (argc == 4 && !CreateThread(
                         nullptr, 0,
                         [](void*) -> DWORD {
                             Sleep(INFINITE);
                             return 0;
                         },
                         nullptr, 0, nullptr))
        fail("CreateThread", HRESULT_FROM_WIN32(GetLastError()));
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) fail("CoInitializeEx", hr);
    CLSID clsid;
    hr = CLSIDFromProgID(L"ADODB.Connection", &clsid);
    if (FAILED(hr)) fail("CLSIDFromProgID", hr);
    IDispatch* connection = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&connection));
    if (FAILED(hr)) fail("CoCreateInstance", hr);
    invoke(connection, idOf(connection, L"CursorLocation"), DISPATCH_PROPERTYPUT, {number(2)}); // adUseServer
    invoke(connection, idOf(connection, L"ConnectionString"), DISPATCH_PROPERTYPUT,
           {text(std::wstring(L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=") +
                 wide(argv[1]) + L";")});
    invoke(connection, idOf(connection, L"Open"), DISPATCH_METHOD);
    long long rows = 0;
    if (*argv[2] != 0) {
        VARIANT missing;
        VariantInit(&missing);
        missing.vt = VT_ERROR;
        missing.scode = DISP_E_PARAMNOTFOUND;
        IDispatch* recordset = object(invoke(connection, idOf(connection, L"Execute"), DISPATCH_METHOD,
                                             {text(wide(argv[2])), missing, number(-1)})); // adCmdUnspecified
        const DISPID eof = idOf(recordset, L"EOF");
        const DISPID moveNext = idOf(recordset, L"MoveNext");
        IDispatch* fields = object(invoke(recordset, idOf(recordset, L"Fields"), DISPATCH_PROPERTYGET));
        const DISPID item = idOf(fields, L"Item");
        IDispatch* field[2];
        for (long i = 0; i < 2; ++i) // the time stamp, the value
            field[i] = object(invoke(fields, item, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {number(i + 1)}));
        for (;;) {
            VARIANT end = invoke(recordset, eof, DISPATCH_PROPERTYGET);
            if (end.vt == VT_BOOL && end.boolVal != VARIANT_FALSE) break;
            for (IDispatch* f : field) {
                VARIANT v = invoke(f, DISPID_VALUE, DISPATCH_PROPERTYGET);
                VariantClear(&v);
            }
            ++rows;
            invoke(recordset, moveNext, DISPATCH_METHOD);
        }
        for (IDispatch* f : field)
            f->Release();
        fields->Release();
        recordset->Release();
    }
    invoke(connection, idOf(connection, L"Close"), DISPATCH_METHOD);
    connection->Release();
    CoUninitialize();
    std::printf("%lld rows\n", rows);
    return 0;
}
