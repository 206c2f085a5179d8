#pragma once
// A small shared holder of one object's address, owned by that object alone:
// others keep weak pointers to it, which expire the moment the object lets
// it go (in its destructor), without keeping the object itself alive.
#include <boost/enable_shared_from_this.hpp>

namespace FB {

template <typename T>
class ShareableReference : public boost::enable_shared_from_this<ShareableReference<T>> {
public:
    explicit ShareableReference(T* object) : referenced(object) {}
    T* object() const { return referenced; }

private:
    T* referenced;
};

}  // namespace FB
