#pragma once
// A field value as the data layer delivers it: the OLE variant types that the sources return.
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace datasources {

enum class VarType : std::uint8_t {
    Empty,
    Null,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Real4,
    Real8,
    Currency, // 64-bit integer of 1/10000 units
    Date,     // day count from 30 December 1899, fraction = time of day
    Bool,
    Decimal, // 96-bit integer with a scale of 0 to 28 and a sign
    WText,
};

struct DecimalValue {
    std::uint8_t scale = 0;
    bool negative = false;
    std::uint32_t hi32 = 0;
    std::uint64_t lo64 = 0;
};

// A failed conversion of a value: "Could not convert variant of type (Null) into type (String)".
class VariantError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Variant {
  public:
    Variant() = default; // Empty
    static Variant null() { return Variant(VarType::Null); }
    static Variant int32(std::int32_t v) { return fromSigned(VarType::Int32, v); }
    static Variant int64(std::int64_t v) { return fromSigned(VarType::Int64, v); }
    // Made for every field of every row read: defined here, to be inlined.
    static Variant fromSigned(VarType type, std::int64_t v) {
        Variant r(type);
        r.i_ = v;
        return r;
    }
    static Variant fromUnsigned(VarType type, std::uint64_t v) {
        Variant r(type);
        r.u_ = v;
        return r;
    }
    static Variant real(double v) { return fromReal(VarType::Real8, v); }
    static Variant fromReal(VarType type, double v) {
        Variant r(type);
        r.d_ = v;
        return r;
    }
    static Variant date(double dayCount) { return fromReal(VarType::Date, dayCount); }
    static Variant currency(std::int64_t tenThousandths) {
        return fromSigned(VarType::Currency, tenThousandths);
    }
    static Variant boolean(bool v) {
        Variant r(VarType::Bool);
        r.b_ = v;
        return r;
    }
    static Variant decimal(DecimalValue v);
    static Variant text(std::wstring v);

    VarType type() const { return type_; }
    bool isNull() const { return type_ == VarType::Null; }
    bool isEmpty() const { return type_ == VarType::Empty; }

    // Raw access; the caller checks type() first.
    std::int64_t signedValue() const { return i_; }
    std::uint64_t unsignedValue() const { return u_; }
    double realValue() const { return d_; } // Real4, Real8 and Date
    std::int64_t currencyValue() const { return i_; }
    bool boolValue() const { return b_; }
    const DecimalValue& decimalValue() const { return dec_; }
    const std::wstring& textValue() const { return text_; }

    // Every type but Decimal and WText is held in 8 bytes: such a value can travel as its type and
    // bits() and come back whole through fromBits().
    bool isInPlace() const { return type_ != VarType::Decimal && type_ != VarType::WText; }
    std::uint64_t bits() const {
        switch (type_) {
        case VarType::Real4:
        case VarType::Real8:
        case VarType::Date:
            return std::bit_cast<std::uint64_t>(d_);
        case VarType::Bool:
            return b_ ? 1 : 0;
        case VarType::UInt8:
        case VarType::UInt16:
        case VarType::UInt32:
        case VarType::UInt64:
            return u_;
        default:
            return static_cast<std::uint64_t>(i_);
        }
    }
    // type: one that isInPlace() holds true of.
    static Variant fromBits(VarType type, std::uint64_t bits) {
        Variant r;
        r.setBits(type, bits);
        return r;
    }
    // The same in this variant, whose text and decimal storage stay as they are, unread: a variant
    // reused for many values costs no more than its type and 8 bytes each.
    void setBits(VarType type, std::uint64_t bits) {
        type_ = type;
        switch (type) {
        case VarType::Real4:
        case VarType::Real8:
        case VarType::Date:
            d_ = std::bit_cast<double>(bits);
            break;
        case VarType::Bool:
            b_ = bits != 0;
            break;
        case VarType::UInt8:
        case VarType::UInt16:
        case VarType::UInt32:
        case VarType::UInt64:
            u_ = bits;
            break;
        default:
            i_ = static_cast<std::int64_t>(bits);
        }
    }

    // The variant type's name as conversion errors print it: "Null", "Double", "String", ...
    const char* typeName() const;

  private:
    explicit Variant(VarType type) : type_(type) {}
    VarType type_ = VarType::Empty;
    union {
        std::int64_t i_ = 0;
        std::uint64_t u_;
        double d_;
        bool b_;
    };
    DecimalValue dec_{};
    std::wstring text_;
};

// The error for a value of type `from` that cannot become `to`.
VariantError conversionError(const char* from, const char* to);

} // namespace datasources
