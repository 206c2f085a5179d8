#pragma once
// The converters from FB::variant to NPVariant, one per held type that can
// reach the page, looked up by the held type. A held type without one leaves
// the destination untouched.
//
// Main thread only; the table is built once and never changed.
#include "npapi/Npapi.h"

#include <cstddef>
#include <map>
#include <typeindex>

#include <boost/shared_ptr.hpp>

namespace FB {

class variant;

namespace Npapi {

class NpapiBrowserHost;

// Writes value into destination, or leaves it alone when there is nothing to
// write.
typedef void (*NPVariantConverter)(const boost::shared_ptr<NpapiBrowserHost>& host, const variant& value,
                                   NPVariant* destination);
typedef std::map<std::type_index, NPVariantConverter> NPVariantConverterMap;

const NPVariantConverterMap& converterTable();

// The size of the browser block a text of `length` bytes needs (its bytes
// and a terminating zero); FB::bad_variant_cast when that does not fit the
// 32 bits of an NPString.
uint32_t npStringBlockSize(std::size_t length);

}  // namespace Npapi
}  // namespace FB
