/*
 * Implements Value, a tagged script value whose only counted resource is an NPObject reference:
 * object() and copies retain it, drop releases it, and moves transfer it. At the NPAPI boundary
 * three conversions differ in ownership. adopt takes over what a variant owns and frees its
 * string, borrow lends without retaining or copying, and handOver gives the receiver its own
 * reference or an allocate() string. Strings otherwise live in the Value's own std::string.
 */
#include "PluginAuto/X11/host/page_value.h"

#include "PluginAuto/X11/host/np_runtime.h"

#include <cstdio>
#include <cstring>

namespace nphost {

Value Value::null() {
    Value v;
    v.type_ = Type::Null;
    return v;
}
Value Value::boolean(bool b) {
    Value v;
    v.type_ = Type::Bool;
    v.b_ = b;
    return v;
}
Value Value::integer(int32_t i) {
    Value v;
    v.type_ = Type::Int;
    v.i_ = i;
    return v;
}
Value Value::number(double d) {
    Value v;
    v.type_ = Type::Double;
    v.d_ = d;
    return v;
}
Value Value::string(const std::string& s) {
    Value v;
    v.type_ = Type::String;
    v.s_ = s;
    return v;
}
// A null pointer becomes Null rather than an Object value holding nothing.
Value Value::object(rawnp::NPObject* obj) {
    if (!obj) return null();
    Value v;
    v.type_ = Type::Object;
    v.o_ = retainObject(obj);
    return v;
}

// Void and unknown variant types both leave v as Void.
Value Value::adopt(rawnp::NPVariant& nv) {
    Value v;
    switch (nv.type) {
    case rawnp::NullType:
        v.type_ = Type::Null;
        break;
    case rawnp::BoolType:
        v = boolean(nv.value.boolValue);
        break;
    case rawnp::Int32Type:
        v = integer(nv.value.intValue);
        break;
    case rawnp::DoubleType:
        v = number(nv.value.doubleValue);
        break;
    case rawnp::StringType:
        v = string(std::string(nv.value.stringValue.UTF8Characters ? nv.value.stringValue.UTF8Characters : "",
                               nv.value.stringValue.UTF8Length));
        // The text is copied into the Value before the variant's memory is freed; a null character
        // pointer reads as empty text.
        releaseVariant(&nv);
        break;
    case rawnp::ObjectType:
        if (nv.value.objectValue) {
            v.type_ = Type::Object;
            v.o_ = nv.value.objectValue;  // the variant's reference becomes ours
        } else {
            v.type_ = Type::Null;
        }
        break;
    default:
        break;
    }
    // Clearing the variant means a later release of it finds nothing to free.
    nv.type = rawnp::VoidType;
    nv.value.objectValue = nullptr;
    return v;
}

Value Value::copyOf(const rawnp::NPVariant& nv) {
    switch (nv.type) {
    case rawnp::StringType:
        return string(std::string(nv.value.stringValue.UTF8Characters ? nv.value.stringValue.UTF8Characters : "",
                                  nv.value.stringValue.UTF8Length));
    case rawnp::ObjectType:
        return object(nv.value.objectValue);
    default: {
        // Scalars own nothing, so adopting a local copy converts them without touching the
        // caller's variant.
        rawnp::NPVariant scalar = nv;
        return adopt(scalar);
    }
    }
}

bool Value::handOver(rawnp::NPVariant* out) const {
    *out = borrow();
    // The borrowed string pointer is replaced by a copy that includes the terminator, so "abc"
    // takes 4 bytes, in memory the receiver frees through the runtime.
    if (type_ == Type::String) {
        auto* mem = static_cast<char*>(allocate(static_cast<uint32_t>(s_.size() + 1)));
        if (!mem) {
            out->type = rawnp::VoidType;
            return false;
        }
        std::memcpy(mem, s_.c_str(), s_.size() + 1);
        out->value.stringValue.UTF8Characters = mem;
    } else if (type_ == Type::Object) {
        // The receiver gets a reference of its own, independent of this Value's.
        retainObject(o_);
    }
    return true;
}

Value::Value(const Value& other)
    : type_(other.type_), b_(other.b_), i_(other.i_), d_(other.d_), s_(other.s_), o_(other.o_) {
    if (o_) retainObject(o_);
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // Retaining first keeps other's object alive even if releasing this Value's old object
        // would otherwise free it or whatever holds other.
        if (other.o_) retainObject(other.o_);
        drop();
        type_ = other.type_;
        b_ = other.b_;
        i_ = other.i_;
        d_ = other.d_;
        s_ = other.s_;
        o_ = other.o_;
    }
    return *this;
}

Value::Value(Value&& other) noexcept
    : type_(other.type_), b_(other.b_), i_(other.i_), d_(other.d_), s_(std::move(other.s_)), o_(other.o_) {
    // The moved-from Value is left Void with no object, so its destructor releases nothing.
    other.o_ = nullptr;
    other.type_ = Type::Void;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        drop();
        type_ = other.type_;
        b_ = other.b_;
        i_ = other.i_;
        d_ = other.d_;
        s_ = std::move(other.s_);
        o_ = other.o_;
        other.o_ = nullptr;
        other.type_ = Type::Void;
    }
    return *this;
}

Value::~Value() { drop(); }

// Only the object reference is released; type_ is left for the assignment or destructor that
// follows.
void Value::drop() {
    if (o_) releaseObject(o_);
    o_ = nullptr;
}

std::string Value::text() const {
    switch (type_) {
    case Type::Void:
        return "undefined";
    case Type::Null:
        return "null";
    case Type::Bool:
        return b_ ? "true" : "false";
    case Type::Int:
        return std::to_string(i_);
    case Type::Double: {
        char buf[64];
        // %.17g gives enough digits to read the same double back, so 0.1 becomes
        // "0.10000000000000001".
        std::snprintf(buf, sizeof buf, "%.17g", d_);
        return buf;
    }
    case Type::String:
        return s_;
    case Type::Object:
        return "[object]";
    }
    return "";
}

rawnp::NPVariant Value::borrow() const {
    rawnp::NPVariant v;
    // Zeroing first leaves the unused parts of the union zero for every type.
    std::memset(&v, 0, sizeof v);
    switch (type_) {
    case Type::Void:
        v.type = rawnp::VoidType;
        break;
    case Type::Null:
        v.type = rawnp::NullType;
        break;
    case Type::Bool:
        v.type = rawnp::BoolType;
        v.value.boolValue = b_;
        break;
    case Type::Int:
        v.type = rawnp::Int32Type;
        v.value.intValue = i_;
        break;
    case Type::Double:
        v.type = rawnp::DoubleType;
        v.value.doubleValue = d_;
        break;
    case Type::String:
        v.type = rawnp::StringType;
        // The pointer is into s_, so the variant is valid only while this Value lives and its
        // string is unchanged.
        v.value.stringValue.UTF8Characters = s_.data();
        v.value.stringValue.UTF8Length = static_cast<uint32_t>(s_.size());
        break;
    case Type::Object:
        v.type = rawnp::ObjectType;
        v.value.objectValue = o_;
        break;
    }
    return v;
}

}  // namespace nphost
