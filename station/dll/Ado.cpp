#include "station/dll/Ado.h"

#include "datasources/DataError.h"
#include "station/StationBackend.h"
#include "station/dll/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace station::com {
namespace {

using datasources::Variant;
using datasources::VarType;

// ObjectStateEnum, CursorLocationEnum, ConnectPromptEnum.
constexpr long kStateClosed = 0;
constexpr long kStateOpen = 1;
constexpr long kUseServer = 2;
constexpr long kUseClient = 3;
constexpr long kPromptNever = 4;

// The field value as ADO hands it over: time stamps VT_DATE, reals VT_R8, text VT_BSTR, Null VT_NULL.
void setValue(VARIANT& out, const Variant& v) {
    VariantClear(&out);
    switch (v.type()) {
    case VarType::Empty:
        return;
    case VarType::Null:
        out.vt = VT_NULL;
        return;
    case VarType::Int8:
    case VarType::Int16:
        out.vt = VT_I2;
        out.iVal = static_cast<SHORT>(v.signedValue());
        return;
    case VarType::Int32:
        out.vt = VT_I4;
        out.lVal = static_cast<LONG>(v.signedValue());
        return;
    case VarType::Int64:
        out.vt = VT_I8;
        out.llVal = v.signedValue();
        return;
    case VarType::UInt8:
    case VarType::UInt16:
    case VarType::UInt32:
    case VarType::UInt64:
        out.vt = VT_I8;
        out.llVal = static_cast<LONGLONG>(v.unsignedValue());
        return;
    case VarType::Real4:
    case VarType::Real8:
        out.vt = VT_R8;
        out.dblVal = v.realValue();
        return;
    case VarType::Date:
        out.vt = VT_DATE;
        out.date = v.realValue();
        return;
    case VarType::Currency:
        out.vt = VT_CY;
        out.cyVal.int64 = v.currencyValue();
        return;
    case VarType::Bool:
        setBool(out, v.boolValue());
        return;
    case VarType::Decimal:
        out.vt = VT_DECIMAL;
        out.decVal.scale = v.decimalValue().scale;
        out.decVal.sign = v.decimalValue().negative ? DECIMAL_NEG : 0;
        out.decVal.Hi32 = v.decimalValue().hi32;
        out.decVal.Lo64 = v.decimalValue().lo64;
        return;
    case VarType::WText:
        setText(out, v.textValue());
        return;
    }
}

// Finds an item of a collection by ordinal or by name, without case (the Item property of Fields and
// Properties). Any other value is adErrItemNotFound; an array or an object, a type mismatch (Args::at).
template <typename Names> std::size_t itemIndex(const VARIANT& key, std::size_t count, Names name) {
    if ((key.vt & VT_TYPEMASK) == VT_BSTR) {
        const BSTR text = key.vt & VT_BYREF ? *key.pbstrVal : key.bstrVal;
        for (std::size_t i = 0; i < count; ++i)
            if (_wcsicmp(name(i).c_str(), text ? text : L"") == 0) return i;
        throw itemNotFound();
    }
    VARIANT n;
    VariantInit(&n);
    if (FAILED(VariantChangeType(&n, const_cast<VARIANT*>(&key), 0, VT_I4)) || n.lVal < 0 ||
        static_cast<std::size_t>(n.lVal) >= count)
        throw itemNotFound();
    return static_cast<std::size_t>(n.lVal);
}

// Property and Properties: the connection's dynamic properties; only Prompt is asked for.
struct PropertyValues {
    std::vector<std::pair<std::wstring, long>> items{{L"Prompt", kPromptNever}};
};

class Property : public Object {
  public:
    Property(std::shared_ptr<PropertyValues> values, std::size_t index)
        : values_(std::move(values)), index_(index) {}

  protected:
    enum : DISPID { kValue = DISPID_VALUE, kName = 1 };
    std::span<const Member> members() const override {
        static constexpr Member m[] = {{L"Value", kValue, Kind::GetPut}, {L"Name", kName, Kind::Get}};
        return m;
    }
    const wchar_t* source() const override { return L"ADODB.Property"; }
    void call(DISPID id, WORD flags, const Args& args, VARIANT& result) override {
        auto& item = values_->items[index_];
        switch (id) {
        case kValue:
            if (flags & DISPATCH_PROPERTYPUT) {
                item.second = args.putInteger();
                return;
            }
            return setLong(result, item.second);
        case kName:
            return setText(result, item.first);
        default:
            unknownMember();
        }
    }

  private:
    std::shared_ptr<PropertyValues> values_;
    std::size_t index_;
};

class Properties : public Object {
  public:
    explicit Properties(std::shared_ptr<PropertyValues> values) : values_(std::move(values)) {}

  protected:
    enum : DISPID { kItem = DISPID_VALUE, kCount = 1, kNewEnum = DISPID_NEWENUM };
    std::span<const Member> members() const override {
        static constexpr Member m[] = {{L"Item", kItem, Kind::Get, 1},
                                       {L"Count", kCount, Kind::Get},
                                       {L"_NewEnum", kNewEnum, Kind::Method}};
        return m;
    }
    const wchar_t* source() const override { return L"ADODB.Properties"; }
    void call(DISPID id, WORD, const Args& args, VARIANT& result) override {
        const std::size_t count = values_->items.size();
        switch (id) {
        case kItem: {
            const std::size_t i =
                itemIndex(args.at(0), count, [&](std::size_t k) { return values_->items[k].first; });
            return setObject(result, new Property(values_, i));
        }
        case kCount:
            return setLong(result, static_cast<long>(count));
        case kNewEnum:
            return setEnumerator(result, count, [&](std::size_t i) { return new Property(values_, i); });
        default:
            unknownMember();
        }
    }

  private:
    std::shared_ptr<PropertyValues> values_;
};

class Connection;

// The rows of one command, held as its connection's cursor location asked (station/Cursors.h). Closing
// it, or closing its connection, drops the rows; a command without rows gives one closed from the start.
class Recordset : public Object {
  public:
    Recordset(Connection* connection, std::unique_ptr<Rows> rows);
    ~Recordset() override;

    // Called by the connection when it closes.
    void closeRows() { rows_.reset(); }

    Rows& open() const {
        if (!rows_) throw objectClosed();
        return *rows_;
    }
    // The current record's field, or adErrNoCurrentRecord.
    Variant field(std::size_t index) {
        Rows& rows = open();
        if (rows.atEnd()) throw noCurrentRecord();
        return rows.field(static_cast<int>(index));
    }

  protected:
    enum : DISPID {
        kFields = DISPID_VALUE,
        kEof = 1,
        kBof = 2,
        kMoveFirst = 3,
        kMoveNext = 4,
        kRecordCount = 5,
        kState = 6,
        kClose = 7,
    };
    std::span<const Member> members() const override {
        static constexpr Member m[] = {
            {L"Fields", kFields, Kind::Get},
            {L"EOF", kEof, Kind::Get},
            {L"BOF", kBof, Kind::Get},
            {L"MoveFirst", kMoveFirst, Kind::Method},
            {L"MoveNext", kMoveNext, Kind::Method},
            {L"RecordCount", kRecordCount, Kind::Get},
            {L"State", kState, Kind::Get},
            {L"Close", kClose, Kind::Method},
        };
        return m;
    }
    const wchar_t* source() const override { return L"ADODB.Recordset"; }
    void call(DISPID id, WORD, const Args&, VARIANT& result) override;

  private:
    // Before the first record: only a recordset without records is, as there is no MovePrevious. A
    // forward-only recordset knows no count; it is empty when it ends before its first move.
    // https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/bof-eof-properties-ado
    bool bof() const { return moved_ == 0 && rows_->atEnd(); }

    Connection* connection_; // holds a reference while the recordset lives
    std::unique_ptr<Rows> rows_;
    std::int64_t moved_ = 0; // moves to the next record since the first
};

class Fields : public Object {
  public:
    explicit Fields(Recordset* recordset) : recordset_(recordset) { recordset_->AddRef(); }
    ~Fields() override { recordset_->Release(); }

  protected:
    enum : DISPID { kItem = DISPID_VALUE, kCount = 1, kNewEnum = DISPID_NEWENUM };
    std::span<const Member> members() const override {
        static constexpr Member m[] = {{L"Item", kItem, Kind::Get, 1},
                                       {L"Count", kCount, Kind::Get},
                                       {L"_NewEnum", kNewEnum, Kind::Method}};
        return m;
    }
    const wchar_t* source() const override { return L"ADODB.Fields"; }
    void call(DISPID id, WORD, const Args& args, VARIANT& result) override;

  private:
    Recordset* recordset_;
};

// One column; its Value follows the recordset's current record.
class Field : public Object {
  public:
    Field(Recordset* recordset, std::size_t index) : recordset_(recordset), index_(index) {
        recordset_->AddRef();
    }
    ~Field() override { recordset_->Release(); }

  protected:
    enum : DISPID { kValue = DISPID_VALUE, kName = 1, kType = 2 };
    // The stand-in's recordsets are read-only: Value cannot be set.
    std::span<const Member> members() const override {
        static constexpr Member m[] = {
            {L"Value", kValue, Kind::Get}, {L"Name", kName, Kind::Get}, {L"Type", kType, Kind::Get}};
        return m;
    }
    const wchar_t* source() const override { return L"ADODB.Field"; }
    void call(DISPID id, WORD, const Args&, VARIANT& result) override {
        switch (id) {
        case kValue:
            return setValue(result, recordset_->field(index_));
        case kName:
            return setText(result, column().name);
        case kType:
            return setLong(result, static_cast<long>(column().type));
        default:
            unknownMember();
        }
    }

  private:
    const Column& column() const { return recordset_->open().columns().at(index_); }

    Recordset* recordset_;
    std::size_t index_;
};

void Fields::call(DISPID id, WORD, const Args& args, VARIANT& result) {
    const std::vector<Column>& columns = recordset_->open().columns();
    switch (id) {
    case kItem: {
        const std::size_t i =
            itemIndex(args.at(0), columns.size(), [&](std::size_t k) { return columns[k].name; });
        return setObject(result, new Field(recordset_, i));
    }
    case kCount:
        return setLong(result, static_cast<long>(columns.size()));
    case kNewEnum:
        return setEnumerator(result, columns.size(), [&](std::size_t i) { return new Field(recordset_, i); });
    default:
        unknownMember();
    }
}

class Connection : public Object {
  public:
    ~Connection() override { closeRecordsets(); }

    void opened(Recordset* r) { recordsets_.push_back(r); }
    void closed(Recordset* r) { std::erase(recordsets_, r); }

  protected:
    enum : DISPID {
        kCursorLocation = 1,
        kConnectionString = 2,
        kConnectionTimeout = 3,
        kCommandTimeout = 4,
        kProperties = 5,
        kOpen = 6,
        kClose = 7,
        kState = 8,
        kExecute = 9,
    };
    std::span<const Member> members() const override {
        static constexpr Member m[] = {
            {L"CursorLocation", kCursorLocation, Kind::GetPut},
            {L"ConnectionString", kConnectionString, Kind::GetPut},
            {L"ConnectionTimeout", kConnectionTimeout, Kind::GetPut},
            {L"CommandTimeout", kCommandTimeout, Kind::GetPut},
            {L"Properties", kProperties, Kind::Get},
            {L"Open", kOpen, Kind::Method, 4},
            {L"Close", kClose, Kind::Method},
            {L"State", kState, Kind::Get},
            {L"Execute", kExecute, Kind::Method, 3},
        };
        return m;
    }
    const wchar_t* source() const override { return L"ADODB.Connection"; }

    void call(DISPID id, WORD flags, const Args& args, VARIANT& result) override {
        const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
        switch (id) {
        case kCursorLocation:
            return put ? setCursorLocation(args.putInteger()) : setLong(result, cursorLocation_);
        case kConnectionString:
            if (!put) return setText(result, connectionString_);
            if (session_) throw objectOpen();
            connectionString_ = args.putText();
            return;
        case kConnectionTimeout:
            return put ? setTimeout(connectionTimeout_, args.putInteger())
                       : setLong(result, connectionTimeout_);
        case kCommandTimeout:
            return put ? setTimeout(commandTimeout_, args.putInteger()) : setLong(result, commandTimeout_);
        case kProperties:
            return setObject(result, new Properties(properties_));
        case kOpen:
            return open(args);
        case kClose:
            if (!session_) throw objectClosed();
            closeRecordsets();
            session_.reset();
            return;
        case kState:
            return setLong(result, session_ ? kStateOpen : kStateClosed);
        case kExecute:
            return execute(args, result);
        default:
            unknownMember();
        }
    }

  private:
    void setCursorLocation(long location) {
        if (location < 1 || location > kUseClient) throw invalidArgument();
        cursorLocation_ = location;
    }
    static void setTimeout(long& timeout, long seconds) {
        if (seconds < 0) throw invalidArgument();
        timeout = seconds;
    }

    // Open([ConnectionString], [UserID], [Password], [Options]): an argument given replaces the
    // ConnectionString property; without one the property is used. The stand-in signs in nobody.
    // https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/open-method-ado-connection
    void open(const Args& args) {
        if (session_) throw objectOpen();
        if (!args.missing(0)) connectionString_ = args.text(0);
        session_ = openEnvironmentStation(connectionString_);
    }

    // Execute(CommandText, [RecordsAffected], [Options]): the rows as a new Recordset; for a command
    // without rows, a closed one (State adStateClosed), as ADO returns. The station is read-only: no
    // command affects a record, and RecordsAffected is -1.
    // https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/execute-method-ado-connection
    void execute(const Args& args, VARIANT& result) {
        if (!session_) throw objectClosed();
        const std::wstring text = args.text(0);
        if (!args.missing(2)) args.integer(2); // a CommandTypeEnum or ExecuteOptionEnum: checked, not needed
        // The recordset takes the connection's cursor location; the command its CommandTimeout.
        // https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/cursorlocation-property-ado
        std::unique_ptr<Rows> rows =
            session_->query(text, static_cast<datasources::CursorLocation>(cursorLocation_),
                            std::chrono::seconds(commandTimeout_));
        if (!rows->isOpen()) rows.reset();
        if (VARIANT* affected = args.out(1)) setLong(*affected, -1);
        setObject(result, new Recordset(this, std::move(rows)));
    }

    // Closing a connection also closes its active recordsets:
    // https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/close-method-ado
    void closeRecordsets() {
        for (Recordset* r : recordsets_)
            r->closeRows();
        recordsets_.clear();
    }

    long cursorLocation_ = kUseServer; // ADO's default
    long connectionTimeout_ = 15;
    long commandTimeout_ = 30;
    std::wstring connectionString_;
    std::shared_ptr<PropertyValues> properties_ = std::make_shared<PropertyValues>();
    std::unique_ptr<StationSession> session_;
    std::vector<Recordset*> recordsets_; // open, not owned
};

// The connection's list may fail to grow: the reference comes after, so that a recordset that was never
// made holds none.
Recordset::Recordset(Connection* connection, std::unique_ptr<Rows> rows)
    : connection_(connection), rows_(std::move(rows)) {
    connection_->opened(this);
    connection_->AddRef();
}

Recordset::~Recordset() {
    connection_->closed(this);
    connection_->Release();
}

void Recordset::call(DISPID id, WORD, const Args&, VARIANT& result) {
    if (id == kState) return setLong(result, rows_ ? kStateOpen : kStateClosed);
    Rows& rows = open();
    switch (id) {
    case kFields:
        return setObject(result, new Fields(this));
    case kEof:
        return setBool(result, rows.atEnd());
    case kBof:
        return setBool(result, bof());
    case kMoveFirst:
        // An empty recordset (BOF and EOF both True) allows no move:
        // https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/movefirst-movelast-movenext-and-moveprevious-methods-ado
        if (bof()) throw noCurrentRecord();
        moved_ = 0;
        return rows.moveFirst(); // a server cursor runs the command again
    case kMoveNext:
        if (rows.atEnd()) throw noCurrentRecord();
        rows.moveNext();
        ++moved_;
        return;
    case kRecordCount: {
        // Exact for a client cursor, -1 for a server's forward-only one.
        const std::int64_t count = rows.rowCount();
        if (count >= INT32_MIN && count <= INT32_MAX) return setLong(result, static_cast<long>(count));
        VariantClear(&result);
        result.vt = VT_I8;
        result.llVal = count;
        return;
    }
    case kClose:
        connection_->closed(this);
        rows_.reset();
        return;
    default:
        unknownMember();
    }
}

} // namespace

IDispatch* newConnection() {
    return new Connection();
}

} // namespace station::com
