// The stand-in's ADO objects through IDispatch, as an automation client calls them: the result is an
// [out] argument, a put reaches only a property that can be set, an array or an object where a value is
// due is a type mismatch, collections enumerate their items, no exception leaves Invoke, and a name in
// a script that the ANSI code page lacks reaches the error's description whole.
// (Windows build only: the calls reach TarvelloStation.dll as ADODB.Connection.)
#ifdef _WIN32
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "platform/tests/CivilTimes.h"
#include "station/FaultHook.h"
#include "station/Fixture.h"
#include "station/ProviderValues.h"
#include "station/Unicode.h"
#include "station/tests/Automation.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace station {
namespace {

using testing::arrayVar;
using testing::Automation;
using testing::objectVar;
using testing::Outcome;
using testing::Var;
using testing::vars;

// Both bits together, as a script sends for rs.EOF or rs(1) when it cannot tell a property from a
// method. Every member read with kGet must answer to it, methods such as MoveFirst included.
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD; // as VBScript reads a member
// Its Catalog is the project that SetUpTestSuite creates, so kRead finds TagArchive\T1 through
// this string.
const std::wstring kArchive = L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=CC_Plant_1R;";
// Used for plain SQL statements against the project's tag table (PDE#TAGs) and for BEGIN
// TRANSACTION, which gives no result set.
const std::wstring kConfiguration =
    L"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
    L"Initial Catalog=CC_Plant_1;Data Source=.\\WINCC";
// Starts at 2008-11-05 07:00:00, the hour the fixture's values start, so the recordset it gives
// holds rows and its EOF reads false.
const std::wstring kRead = L"TAG:R,'TagArchive\\T1',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000";
// Archive and Pressure in Russian: no character of them is in code page 1252.
const std::wstring kCyrillicArchive = L"\u0410\u0440\u0445\u0438\u0432";
// Used only in names that no project holds, so each error that names one has to carry it through.
const std::wstring kCyrillicTag = L"\u0414\u0430\u0432\u043b\u0435\u043d\u0438\u0435";

// One temporary station serves every test of the suite; each test opens its own connections to it.
class AdoDispatch : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite.
    static void SetUpTestSuite() {
        // 07:00 UTC on 2008-11-05, matching the start time in kRead.
        const platform::SysTime start = platform::testing::utc(2008, 11, 5, 7);
        // Project CC_Plant_1R with archive TagArchive, whose tag T1 ("Boiler") holds the values
        // 1.0, 2.0 and 3.0, spaced by everySecond from start.
        station_ = new TempStation({
            .projects = {{L"CC_Plant_1R",
                          {{L"TagArchive", {{L"T1", L"Boiler", everySecond(start, {1.0, 2.0, 3.0})}}}}}},
        });
    }
    // Runs once, after the last test, so the station outlives every Automation object the tests
    // made.
    static void TearDownTestSuite() {
        delete station_;
        station_ = nullptr;
    }
    // Runs even when an assertion ends a test early, so a fault armed there
    // (NoExceptionLeavesInvoke) cannot fire in a later test.
    void TearDown() override { hook::disarmAll(); }

    // The ConnectionString put comes before Open, the order a script uses.
    static Automation open(const std::wstring& connectionString) {
        Automation connection = Automation::create(L"ADODB.Connection");
        connection.put(L"ConnectionString", Var(connectionString));
        connection.call(L"Open");
        return connection;
    }
    // Execute's result is wrapped as an object; an Execute that failed would give no recordset
    // here.
    static Automation execute(const Automation& connection, const std::wstring& command) {
        return Automation::from(connection.invoke(L"Execute", DISPATCH_METHOD, Var(command)));
    }

    // Owned by the suite: new in SetUpTestSuite, deleted in TearDownTestSuite.
    static inline TempStation* station_ = nullptr;
};

// A result VARIANT that holds this object on entry to Invoke: Invoke must take it for the garbage an
// [out] argument holds, and never release it.
class Bystander : public IUnknown {
  public:
    // Answers only IUnknown, enough for a VARIANT of type VT_UNKNOWN.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = iid == IID_IUnknown ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // AddRef and Release both count up, so any change to the reference count, in either direction,
    // leaves touched above zero. Neither frees anything: the object lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++touched; }
    ULONG STDMETHODCALLTYPE Release() override { return ++touched; }
    // Zero after Invoke shows that Invoke neither added nor dropped a reference on what the result
    // held.
    ULONG touched = 0;
};

// Every case puts the bystander in the result first; Invoke has to overwrite it without Release,
// then leave the type the case names.
TEST_F(AdoDispatch, InvokeTakesTheResultAsAnOutArgument) {
    const Automation connection = open(kArchive);
    const Automation recordset = execute(connection, kRead);
    const Automation fields = recordset.object(L"Fields");
    const Automation field = fields.object(L"Item", Var(0L));
    const struct {
        const char* what;
        const Automation& target;
        // With a null name, the case invokes the collection's enumerator by its DISPID instead of
        // by a looked-up name.
        const wchar_t* name; // nullptr: DISPID_NEWENUM
        // Empty: no argument. For "Fields" the argument 1 reaches Fields.Item(1), and for Item the
        // 99 lies past the five fields, so ADO's item-not-found error comes back.
        std::optional<long> argument;
        HRESULT hr;
        // VT_EMPTY for the method and the error: Invoke still must write the result, replacing the
        // bystander, even when it has nothing to give.
        VARTYPE vt; // of the result
    } cases[] = {
        {"a number", connection, L"State", {}, S_OK, VT_I4},
        {"a text", connection, L"ConnectionString", {}, S_OK, VT_BSTR},
        {"an object", connection, L"Properties", {}, S_OK, VT_DISPATCH},
        {"a Boolean", recordset, L"EOF", {}, S_OK, VT_BOOL},
        {"through the default member", recordset, L"Fields", 1, S_OK, VT_DISPATCH},
        {"a field's value", field, L"Value", {}, S_OK, VT_I4},
        {"an enumerator", fields, nullptr, {}, S_OK, VT_UNKNOWN},
        {"a method", recordset, L"MoveFirst", {}, S_OK, VT_EMPTY},
        {"an error", fields, L"Item", 99, DISP_E_EXCEPTION, VT_EMPTY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bystander bystander;
        VARIANT result;
        // A VARIANT that holds an object it does not own, as an uninitialised [out] argument may.
        result.vt = VT_UNKNOWN;
        result.punkVal = &bystander;
        std::vector<VARIANT> args;
        // argument owns the value for the whole call; args gets a shallow copy of its VARIANT, so
        // nothing is freed twice.
        Var argument = c.argument ? Var(*c.argument) : Var();
        if (c.argument) args.push_back(argument.v);
        const DISPID id = c.name ? c.target.id(c.name) : DISPID_NEWENUM;
        const Outcome o = c.target.invokeId(id, kGet, args, &result);
        EXPECT_EQ(o.hr, c.hr);
        EXPECT_EQ(result.vt, c.vt);
        EXPECT_EQ(bystander.touched, 0u) << "Invoke released what the result held before the call";
        // Clears only what Invoke wrote there; if the bystander is still in the result, clearing
        // it would call its Release and there is no reference to give back.
        if (result.vt != VT_UNKNOWN || result.punkVal != &bystander) VariantClear(&result);
    }
}

// A statement without a result set gives a recordset that is closed, as ADO's is: its State says so,
// every other member fails with adErrObjectClosed, and RecordsAffected is -1, as for any command on a
// station that is only read.
TEST_F(AdoDispatch, AStatementWithoutAResultSetGivesAClosedRecordset) {
    // The configuration string, because the statement needs SQL and BEGIN TRANSACTION returns no
    // rows.
    const Automation connection = open(kConfiguration);
    // Starts at 7 so that the -1 read afterwards proves Execute wrote the [out] RecordsAffected
    // and did not leave it.
    Var affected(7L);
    Var byReference;
    // A by-reference VARIANT pointing at affected is how a script passes a variable for
    // RecordsAffected; the trailing 1 is the Options argument.
    byReference.v.vt = VT_BYREF | VT_VARIANT;
    byReference.v.pvarVal = &affected.v;
    const Automation recordset = Automation::from(connection.invoke(
        L"Execute", DISPATCH_METHOD, Var(std::wstring(L"BEGIN TRANSACTION")), byReference, Var(1L)));
    // Keeps byReference's cleanup from touching affected, which alone owns the value.
    byReference.v.vt = VT_EMPTY; // it only pointed at affected
    EXPECT_EQ(affected.v.vt, VT_I4);
    EXPECT_EQ(affected.v.lVal, -1);
    // 0 is adStateClosed; the recordset exists but holds no result set.
    EXPECT_EQ(recordset.get(L"State").v.lVal, 0) << "adStateClosed";
    for (const wchar_t* member :
         {L"EOF", L"BOF", L"Fields", L"RecordCount", L"MoveFirst", L"MoveNext", L"Close"}) {
        SCOPED_TRACE(toUtf8(member));
        const Outcome o = recordset.invoke(member, kGet);
        EXPECT_EQ(o.hr, DISP_E_EXCEPTION);
        // 3704 in FACILITY_CONTROL with the error bit is 0x800A0E78, the scode ADO gives for
        // adErrObjectClosed.
        EXPECT_EQ(o.scode, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 3704));
        EXPECT_EQ(o.source, L"ADODB.Recordset");
        EXPECT_EQ(o.description, L"Operation is not allowed when the object is closed.");
    }
    // A failure on the closed recordset must not spoil the connection: a select afterwards still
    // returns rows.
    EXPECT_EQ(execute(connection, L"select VARNAME from PDE#TAGs").get(L"EOF").v.boolVal, VARIANT_FALSE)
        << "the connection still serves";
}

// A put on a method or on a property that can only be read changes nothing: DISP_E_MEMBERNOTFOUND.
TEST_F(AdoDispatch, APutReachesOnlyAPropertyThatCanBeSet) {
    const Automation connection = open(kArchive);
    const Automation recordset = execute(connection, kRead);
    const Automation fields = recordset.object(L"Fields");
    const Automation field = fields.object(L"Item", Var(0L));
    // The Prompt property, found by its name through the Properties collection's Item.
    const Automation property =
        connection.object(L"Properties").object(L"Item", Var(std::wstring(L"Prompt")));
    const struct {
        const char* what;
        const Automation& target;
        const wchar_t* name;
        WORD flags;
        HRESULT hr;
    } cases[] = {
        {"rs.MoveNext = 1", recordset, L"MoveNext", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"rs.MoveFirst = 1", recordset, L"MoveFirst", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"rs.Close = 1", recordset, L"Close", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"rs.EOF = 1", recordset, L"EOF", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"rs.RecordCount = 1", recordset, L"RecordCount", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"rs.Fields = 1", recordset, L"Fields", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"rs.Fields.Count = 1", fields, L"Count", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"field.Value = 1", field, L"Value", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"field.Name = 1", field, L"Name", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"connection.State = 1", connection, L"State", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"connection.Execute = 1", connection, L"Execute", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"connection.Properties = 1", connection, L"Properties", DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND},
        {"Set connection.CommandTimeout = 1", connection, L"CommandTimeout", DISPATCH_PROPERTYPUTREF,
         DISP_E_MEMBERNOTFOUND},
        {"connection.CommandTimeout = 1", connection, L"CommandTimeout", DISPATCH_PROPERTYPUT, S_OK},
        {"property.Value = 1", property, L"Value", DISPATCH_PROPERTYPUT, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same argument, 1, goes to every case, so only the member's kind decides the outcome.
        const Outcome o = c.target.invokeId(c.target.id(c.name), c.flags, {Var(1L).v});
        EXPECT_EQ(o.hr, c.hr);
        // A put never gives a value, whether it is refused or taken.
        EXPECT_EQ(o.result.v.vt, VT_EMPTY);
    }
    // The refused puts neither moved the cursor nor closed the recordset; the others took their value.
    EXPECT_EQ(field.get(L"Value").v.lVal, 1) << "the cursor moved";
    // 1 is adStateOpen: the Close put did not close the recordset.
    EXPECT_EQ(recordset.get(L"State").v.lVal, 1) << "the recordset closed";
    // The two accepted puts have to have changed the value, not merely returned S_OK.
    EXPECT_EQ(connection.get(L"CommandTimeout").v.lVal, 1);
    EXPECT_EQ(property.get(L"Value").v.lVal, 1);
}

// The argument's index in DISPPARAMS::rgvarg, which holds the arguments last first, is the one blamed.
TEST_F(AdoDispatch, AnArrayOrAnObjectWhereAValueIsDueIsATypeMismatch) {
    const Automation connection = open(kArchive);
    // Never opened, for the cases that go to Open and to the ConnectionString put.
    const Automation closed = Automation::create(L"ADODB.Connection");
    const Automation recordset = execute(connection, kRead);
    const Automation fields = recordset.object(L"Fields");
    const Automation field = fields.object(L"Item", Var(0L));
    const Automation properties = connection.object(L"Properties");
    const Automation property = properties.object(L"Item", Var(0L));
    // Holds a field object; pointing makes a by-reference VARIANT to it, so the argument check has
    // to follow the reference before it finds the object.
    Var byReference = objectVar(field.get());
    const auto pointing = [&] {
        Var v;
        v.v.vt = VT_BYREF | VT_VARIANT;
        v.v.pvarVal = &byReference.v;
        return v;
    };
    const struct {
        const char* what;
        const Automation& target;
        const wchar_t* name;
        WORD flags;
        // Built for each case inside the loop, so the objects and arrays they hold stay alive for
        // that call and are freed right after it.
        std::function<std::vector<Var>()> args;
        // Counted in rgvarg, last argument first: in Execute(an object, , 8) the object is first
        // of three and so index 2, and in Execute(text, , an array) the array is last and so index
        // 0.
        UINT blamed;
    } cases[] = {
        {"Fields(texts)", fields, L"Item", kGet, [] { return vars(arrayVar(VT_BSTR, 2)); }, 0},
        {"Fields(numbers)", fields, L"Item", kGet, [] { return vars(arrayVar(VT_I4, 1)); }, 0},
        {"Fields(a field)", fields, L"Item", kGet, [&] { return vars(objectVar(field.get())); }, 0},
        {"Properties(an object)", properties, L"Item", kGet,
         [&] { return vars(objectVar(connection.get(), VT_UNKNOWN)); }, 0},
        {"Execute(an array)", connection, L"Execute", DISPATCH_METHOD,
         [] { return vars(arrayVar(VT_BSTR, 1)); }, 0},
        {"Execute(an object, , 8)", connection, L"Execute", DISPATCH_METHOD,
         [&] { return vars(objectVar(field.get()), Var::missing(), Var(8L)); }, 2},
        {"Execute(text, , an array)", connection, L"Execute", DISPATCH_METHOD,
         [&] { return vars(Var(kRead), Var::missing(), arrayVar(VT_I4, 1)); }, 0},
        {"Open(an object)", closed, L"Open", DISPATCH_METHOD, [&] { return vars(objectVar(field.get())); },
         0},
        {"ConnectionString = an object", closed, L"ConnectionString", DISPATCH_PROPERTYPUT,
         [&] { return vars(objectVar(field.get())); }, 0},
        {"CommandTimeout = an array", connection, L"CommandTimeout", DISPATCH_PROPERTYPUT,
         [] { return vars(arrayVar(VT_I4, 1)); }, 0},
        {"Value = an object by reference", property, L"Value", DISPATCH_PROPERTYPUT,
         [&] { return vars(pointing()); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // args keeps ownership; shallow only copies the VARIANTs, which the call reads and never
        // frees.
        std::vector<Var> args = c.args();
        std::vector<VARIANT> shallow;
        for (const Var& a : args)
            shallow.push_back(a.v);
        const Outcome o = c.target.invokeId(c.target.id(c.name), c.flags, shallow);
        EXPECT_EQ(o.hr, DISP_E_TYPEMISMATCH);
        EXPECT_EQ(o.argError, c.blamed);
    }
}

// For Each: DISPID_NEWENUM hands out an IEnumVARIANT over the collection's items, which Next, Skip,
// Reset and Clone walk as documented; every item and enumerator is released at the end.
TEST_F(AdoDispatch, FieldsAndPropertiesEnumerateTheirItems) {
    // Counts live objects before the block, so the final check shows what the block left behind.
    const long objectsBefore = hook::liveObjects();
    {
        const Automation connection = open(kArchive);
        const Automation recordset = execute(connection, kRead);
        const struct {
            const char* what;
            Automation collection;
            std::vector<std::wstring> names;
        } cases[] = {
            {"Fields",
             recordset.object(L"Fields"),
             {L"ValueID", L"TimeStamp", L"RealValue", L"Quality", L"Flags"}},
            {"Properties", connection.object(L"Properties"), {L"Prompt"}},
        };
        // Gives the Name of one enumerated item, or an empty string when the item is no object, so
        // the comparison of the names fails rather than the test crashing.
        const auto name = [](const VARIANT& item) {
            EXPECT_EQ(item.vt, VT_DISPATCH);
            if (item.vt != VT_DISPATCH) return std::wstring();
            Automation object(item.pdispVal);
            // object releases a reference when it goes; this one is that reference, leaving the
            // VARIANT's own for VariantClear.
            object.get()->AddRef(); // the VARIANT keeps its own
            const Var text = object.get(L"Name");
            return std::wstring(text.v.bstrVal, SysStringLen(text.v.bstrVal));
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const ULONG n = static_cast<ULONG>(c.names.size());
            // No arguments and kGet, as For Each asks for the enumerator.
            Outcome o = c.collection.invokeId(DISPID_NEWENUM, kGet, {});
            ASSERT_EQ(o.hr, S_OK);
            ASSERT_EQ(o.result.v.vt, VT_UNKNOWN);
            IEnumVARIANT* items = nullptr;
            ASSERT_EQ(o.result.v.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)),
                      S_OK);

            std::vector<std::wstring> names;
            VARIANT item;
            // Starts at 99 so that the 0 at the end proves Next wrote fetched on its last, failing
            // call.
            ULONG fetched = 99;
            while (items->Next(1, &item, &fetched) == S_OK) {
                EXPECT_EQ(fetched, 1u);
                names.push_back(name(item));
                VariantClear(&item);
            }
            EXPECT_EQ(fetched, 0u);
            // Next empties the slot it could not fill.
            EXPECT_EQ(item.vt, VT_EMPTY) << "past the end";
            EXPECT_EQ(names, c.names);

            // Two slots more than there are items: for Fields, 7 asked for, 5 given, S_FALSE, and
            // all[5] left empty.
            std::vector<VARIANT> all(n + 2);
            EXPECT_EQ(items->Reset(), S_OK);
            EXPECT_EQ(items->Next(n + 2, all.data(), &fetched), S_FALSE) << "fewer than asked for";
            EXPECT_EQ(fetched, n);
            EXPECT_EQ(all[n].vt, VT_EMPTY);
            // Clears the empty slots too, which is harmless, so no index has to be tracked.
            for (VARIANT& v : all)
                VariantClear(&v);

            EXPECT_EQ(items->Reset(), S_OK);
            // Leaves the cursor on the last item: past 4 of the 5 Fields, or past none of the
            // single Properties item.
            EXPECT_EQ(items->Skip(n - 1), S_OK);
            IEnumVARIANT* clone = nullptr;
            // A clone starts where its source stands, so both give the last item next and then
            // nothing.
            ASSERT_EQ(items->Clone(&clone), S_OK);
            for (IEnumVARIANT* e : {items, clone}) {
                EXPECT_EQ(e->Next(1, &item, nullptr), S_OK) << "the last item";
                EXPECT_EQ(name(item), c.names.back());
                VariantClear(&item);
                EXPECT_EQ(e->Next(1, &item, nullptr), S_FALSE);
            }
            EXPECT_EQ(clone->Reset(), S_OK);
            // Skipping more than are left returns S_FALSE: 6 over the 5 Fields, or 2 over the one
            // property.
            EXPECT_EQ(clone->Skip(n + 1), S_FALSE) << "past the end";
            EXPECT_EQ(clone->Next(1, &item, &fetched), S_FALSE);
            clone->Release();
            items->Release();
        }
    }
    // Equal counts show every item handed out and every enumerator, clone included, was released.
    EXPECT_EQ(hook::liveObjects(), objectsBefore) << "an item or an enumerator was not released";
}

// A fault of the station's own code, of whatever kind, leaves Invoke as an HRESULT: a source's error
// with its code, an allocation's failure as E_OUTOFMEMORY, an exception of no known type as E_UNEXPECTED.
TEST_F(AdoDispatch, NoExceptionLeavesInvoke) {
    const Automation connection = open(kArchive);
    const struct {
        const char* what;
        unsigned long code;
        HRESULT hr;
        SCODE scode;
    } cases[] = {
        {"a source's error", 0xA000BEEF, DISP_E_EXCEPTION, static_cast<SCODE>(0xA000BEEF)},
        {"no memory", kFaultOutOfMemory, E_OUTOFMEMORY, 0},
        {"an exception of no known type", kFaultUnexpected, DISP_E_EXCEPTION, E_UNEXPECTED},
    };
    int fired = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Armed for the first query only, so the Execute below fails once.
        hook::arm(faults::Point::Query, 1, c.code);
        const Outcome o = connection.invoke(L"Execute", DISPATCH_METHOD, Var(kRead));
        // Each case must reach the fault point, 3 in all, or a case could pass without the fault
        // firing.
        fired += hook::calls(faults::Point::Query);
        // Disarmed before the checks, so the last Execute runs without a fault.
        hook::disarmAll();
        EXPECT_EQ(o.hr, c.hr);
        EXPECT_EQ(o.scode, c.scode);
        EXPECT_EQ(o.result.v.vt, VT_EMPTY);
        // The source is filled exactly when the result is DISP_E_EXCEPTION, as in the last case;
        // for E_OUTOFMEMORY it stays empty.
        EXPECT_EQ(o.source.empty(), c.hr != DISP_E_EXCEPTION) << "EXCEPINFO filled for DISP_E_EXCEPTION only";
    }
    EXPECT_EQ(fired, static_cast<int>(std::size(cases)));
    // The connection still serves.
    EXPECT_EQ(execute(connection, kRead).get(L"EOF").v.boolVal, VARIANT_FALSE);
}

// Names in Cyrillic, whatever the ANSI code page (a run in code page 1252 is one of CTest's): each error
// that names them reaches EXCEPINFO's description whole, and the data layer's error too.
TEST_F(AdoDispatch, ACyrillicNameReachesTheErrorDescriptionWhole) {
    // Printed so that a log shows which ANSI code page the run had.
    std::cout << "ANSI code page " << GetACP() << "\n";
    const std::wstring missingProject = L"CC_" + kCyrillicArchive + L"_R";
    const struct {
        const char* what;
        std::wstring connectionString;
        // When the command is empty, the Open itself is the call that is expected to fail.
        std::wstring command; // empty: the Open fails
        std::wstring named;
    } cases[] = {
        {"a project that does not exist",
         L"Provider=WinCCOLEDBProvider.1;Data Source=.\\WinCC;Catalog=" + missingProject + L";", L"",
         L"Cannot open database \"" + missingProject + L"\""},
        {"an unclosed quote after a tag's name", kConfiguration,
         L"select VARNAME from PDE#TAGs WHERE VARNAME = '" + kCyrillicTag,
         L"Unclosed quotation mark after the character string '" + kCyrillicTag + L"'"},
        {"a column that does not exist", kConfiguration, L"select " + kCyrillicTag + L" from PDE#TAGs",
         L"Invalid column name '" + kCyrillicTag + L"'"},
        {"a tag that does not exist", kArchive,
         L"TAG:R,'" + kCyrillicArchive + L"\\" + kCyrillicTag +
             L"',2008-11-05 07:00:00.000,0000-00-01 00:00:00.000",
         L"Tag \"" + kCyrillicArchive + L"\\" + kCyrillicTag + L"\" not found in project CC_Plant_1R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Automation connection = Automation::create(L"ADODB.Connection");
        connection.put(L"ConnectionString", Var(c.connectionString));
        Outcome o = connection.invoke(L"Open", DISPATCH_METHOD);
        // A case with a command must open, so that the error checked is Execute's.
        if (!c.command.empty()) {
            ASSERT_EQ(o.hr, S_OK) << o.description;
            o = connection.invoke(L"Execute", DISPATCH_METHOD, Var(c.command));
        }
        EXPECT_EQ(o.hr, DISP_E_EXCEPTION);
        // Searched for, not compared, since the description may hold more text around the named
        // part.
        EXPECT_NE(o.description.find(c.named), std::wstring::npos) << o.description;

        // What the program shows comes from the data layer's error.
        datasources::Connection product("ADOConnection_Test", nullptr);
        // The same strings through the program's own data layer, which has to keep the Cyrillic in
        // its error text too.
        product.setConnectionString(c.connectionString);
        try {
            product.open();
            if (!c.command.empty()) product.execute(c.command, datasources::CommandType::Text);
            // Reached only when neither open nor execute threw.
            ADD_FAILURE() << "no error";
        } catch (const datasources::DataError& e) {
            EXPECT_NE(e.wideText().find(c.named), std::wstring::npos) << e.wideText();
        }
    }
}

} // namespace
} // namespace station
#endif
