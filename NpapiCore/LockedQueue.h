#pragma once
// A queue that any thread may push to and one thread drains, one item at a
// time, so that the drainer never holds the lock while it handles an item
// (handling may push more).
#include <deque>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

namespace FB {
namespace Npapi {

template <typename T>
class LockedQueue {
public:
    void push(const T& item) {
        {
            boost::mutex::scoped_lock lock(mutex);
            items.push_back(item);
        }
        pushed.notify_all();
    }

    // Takes the oldest item; false when the queue is empty.
    bool pop(T& item) {
        boost::mutex::scoped_lock lock(mutex);
        if (items.empty()) return false;
        item = items.front();
        items.pop_front();
        return true;
    }

    bool empty() const {
        boost::mutex::scoped_lock lock(mutex);
        return items.empty();
    }

private:
    mutable boost::mutex mutex;
    boost::condition_variable pushed;
    std::deque<T> items;
};

}  // namespace Npapi
}  // namespace FB
