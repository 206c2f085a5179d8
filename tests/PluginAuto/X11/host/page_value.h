#pragma once
// A script value on the test host's page side: what the page passes to the
// plug-in and what it gets back. An object value holds one reference to its
// NPObject (retained on copy, released when the value goes), so values must
// be made and dropped on the host's main thread.
#include "PluginAuto/X11/host/raw_npapi.h"

#include <string>
#include <vector>

namespace nphost {

class Value {
public:
    enum class Type { Void, Null, Bool, Int, Double, String, Object };

    Value() = default;
    static Value null();
    static Value boolean(bool b);
    static Value integer(int32_t i);
    static Value number(double d);
    static Value string(const std::string& s);
    // Takes a new reference to obj (null gives Null).
    static Value object(rawnp::NPObject* obj);
    // Adopts the reference an NPVariant holds; the variant's string memory
    // is freed. The variant is Void afterwards.
    static Value adopt(rawnp::NPVariant& v);
    // Copies an NPVariant someone else keeps owning (retains its object).
    static Value copyOf(const rawnp::NPVariant& v);

    Value(const Value& other);
    Value& operator=(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Type type() const { return type_; }
    bool isObject() const { return type_ == Type::Object; }
    bool asBool() const { return b_; }
    int32_t asInt() const { return i_; }
    double asDouble() const { return type_ == Type::Int ? i_ : d_; }
    const std::string& asString() const { return s_; }
    rawnp::NPObject* asObject() const { return o_; }
    // Script-like text: numbers in decimal, "true"/"false", "null",
    // "undefined", "[object]".
    std::string text() const;

    // An NPVariant that borrows this value (for passing as an argument): its
    // string points into this value, its object is not retained.
    rawnp::NPVariant borrow() const;
    // An NPVariant the receiver owns: a string in NPN_MemAlloc memory, an
    // object with a reference of its own. False when memory ran out.
    bool handOver(rawnp::NPVariant* out) const;

private:
    void drop();

    Type type_ = Type::Void;
    bool b_ = false;
    int32_t i_ = 0;
    double d_ = 0;
    std::string s_;
    rawnp::NPObject* o_ = nullptr;
};

using Values = std::vector<Value>;

}  // namespace nphost
