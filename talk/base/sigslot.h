#pragma once
// Typed signals and member-function slots. A signal owns its connections; a
// receiver (anything deriving from has_slots) remembers the signals that feed
// it, so that either side may die first and leave no dangling pointer behind.
//
// The single_threaded policy makes Lock/Unlock empty: a signal, its
// connections and its receivers belong to one thread.
//
// The numbered names (signal0..signal3, _connection1, ...) are the public
// spelling; one variadic template of each kind does the work behind them.
#include <cstddef>
#include <iterator>
#include <list>
#include <set>
#include <vector>

namespace sigslot {

class single_threaded {
public:
    virtual ~single_threaded() = default;
    virtual void Lock() {}
    virtual void Unlock() {}
};

// Holds the policy's lock for one scope.
template <class mt_policy>
class lock_block {
public:
    explicit lock_block(mt_policy* policy) : policy_(policy) { policy_->Lock(); }
    ~lock_block() { policy_->Unlock(); }
    lock_block(const lock_block&) = delete;
    lock_block& operator=(const lock_block&) = delete;

private:
    mt_policy* policy_;
};

template <class mt_policy>
class has_slots;

template <class mt_policy>
class _signal_base : public mt_policy {
public:
    virtual void DropReceiver(has_slots<mt_policy>* receiver) = 0;
    virtual void CopyReceiver(const has_slots<mt_policy>* old_receiver,
                              has_slots<mt_policy>* new_receiver) = 0;
};

template <class mt_policy = single_threaded>
class has_slots : public mt_policy {
public:
    has_slots() = default;

    // A copy is fed by the same signals as the original.
    has_slots(const has_slots& other) : mt_policy() {
        lock_block<mt_policy> lock(this);
        for (_signal_base<mt_policy>* sender : other.senders_) {
            sender->CopyReceiver(&other, this);
            senders_.insert(sender);
        }
    }
    has_slots& operator=(const has_slots&) = delete;

    ~has_slots() override { DisconnectAll(); }

    void AddSender(_signal_base<mt_policy>* sender) {
        lock_block<mt_policy> lock(this);
        senders_.insert(sender);
    }

    void RemoveSender(_signal_base<mt_policy>* sender) {
        lock_block<mt_policy> lock(this);
        senders_.erase(sender);
    }

    void DisconnectAll() {
        lock_block<mt_policy> lock(this);
        for (_signal_base<mt_policy>* sender : senders_) sender->DropReceiver(this);
        senders_.clear();
    }

private:
    std::set<_signal_base<mt_policy>*> senders_;
};

// One receiver + member function, called with the signal's arguments.
template <class mt_policy, class... Args>
class _connection_base {
public:
    virtual ~_connection_base() = default;
    virtual has_slots<mt_policy>* Receiver() const = 0;
    virtual void Fire(Args... args) = 0;
    virtual _connection_base* Clone() const = 0;
    virtual _connection_base* Retarget(has_slots<mt_policy>* new_receiver) const = 0;
};

template <class dest_type, class mt_policy, class... Args>
class _connection : public _connection_base<mt_policy, Args...> {
public:
    using method_type = void (dest_type::*)(Args...);

    _connection(dest_type* receiver, method_type method) : receiver_(receiver), method_(method) {}

    has_slots<mt_policy>* Receiver() const override { return receiver_; }
    void Fire(Args... args) override { (receiver_->*method_)(args...); }
    _connection_base<mt_policy, Args...>* Clone() const override {
        return new _connection(receiver_, method_);
    }
    // Called while the new receiver is still being copy-constructed (only
    // its has_slots part exists yet), so the way back to the receiver class
    // is the old receiver's base offset, not a checked downcast.
    _connection_base<mt_policy, Args...>* Retarget(has_slots<mt_policy>* new_receiver) const override {
        const std::ptrdiff_t offset =
            reinterpret_cast<const char*>(static_cast<has_slots<mt_policy>*>(receiver_)) -
            reinterpret_cast<const char*>(receiver_);
        return new _connection(
            reinterpret_cast<dest_type*>(reinterpret_cast<char*>(new_receiver) - offset), method_);
    }

private:
    dest_type* receiver_;
    method_type method_;
};

// The connection list and everything but Connect/Emit's typed front.
//
// While an emission runs, a connection that has to go (its receiver died, or
// disconnected itself) is not unlinked or deleted: its slot in the list is
// set to null and the object parked until the outermost emission ends. The
// emission loop therefore never holds an iterator to a freed node, whichever
// receiver dies during a call, the next one included, and also when a slot
// disconnects the whole signal.
//
// A slot may also destroy the signal itself (a stream deleted on its own
// close event): every emission of it that is still running learns so through
// its frame, and returns without touching the signal again, and the dying
// signal frees the connections that were parked.
template <class mt_policy, class... Args>
class _signal_base_args : public _signal_base<mt_policy> {
public:
    using connection_base = _connection_base<mt_policy, Args...>;

    _signal_base_args() = default;

    // A copy gets clones of the source's connections, each registered with
    // its receiver.
    _signal_base_args(const _signal_base_args& other) : _signal_base<mt_policy>() {
        lock_block<mt_policy> lock(this);
        for (connection_base* conn : other.connections_) {
            if (!conn) continue;
            connections_.push_back(conn->Clone());
            conn->Receiver()->AddSender(this);
        }
    }
    _signal_base_args& operator=(const _signal_base_args&) = delete;

    ~_signal_base_args() override {
        DisconnectAll();
        for (Emission* emission = emissions_; emission; emission = emission->outer)
            emission->alive = false;
        ReleaseRetired();
    }

    // May run from inside one of its own slots: the connections are then
    // parked like those of a dying receiver.
    void DisconnectAll() {
        lock_block<mt_policy> lock(this);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (!*it) {
                ++it;
                continue;
            }
            (*it)->Receiver()->RemoveSender(this);
            it = Retire(it);
        }
        if (emitting_ == 0) ReleaseRetired();
    }

    void DropReceiver(has_slots<mt_policy>* receiver) override {
        lock_block<mt_policy> lock(this);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (*it && (*it)->Receiver() == receiver) {
                it = Retire(it);
            } else {
                ++it;
            }
        }
    }

    void CopyReceiver(const has_slots<mt_policy>* old_receiver,
                      has_slots<mt_policy>* new_receiver) override {
        lock_block<mt_policy> lock(this);
        // Only the connections present now: the ones appended below must not
        // be visited again.
        const std::size_t count = connections_.size();
        auto it = connections_.begin();
        for (std::size_t i = 0; i < count; ++i, ++it) {
            if (*it && (*it)->Receiver() == old_receiver) {
                connections_.push_back((*it)->Retarget(new_receiver));
            }
        }
    }

protected:
    void Append(connection_base* conn) { connections_.push_back(conn); }

    void EmitAll(Args... args) {
        Emission emission{true, emissions_};
        emissions_ = &emission;
        this->Lock();
        ++emitting_;
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            if (!*it) continue;
            (*it)->Fire(args...);
            // Destroyed by that slot: nothing of it may be touched, not even
            // its lock (which a signal cannot hold while it dies anyway).
            if (!emission.alive) return;
        }
        emissions_ = emission.outer;
        if (--emitting_ == 0) ReleaseRetired();
        this->Unlock();
    }

private:
    using list_type = std::list<connection_base*>;

    // One running emission, on its caller's stack; innermost first.
    struct Emission {
        bool alive;
        Emission* outer;
    };

    typename list_type::iterator Retire(typename list_type::iterator it) {
        if (emitting_ == 0) {
            delete *it;
            return connections_.erase(it);
        }
        retired_.push_back(*it);
        *it = nullptr;
        return std::next(it);
    }

    void ReleaseRetired() {
        for (connection_base* conn : retired_) delete conn;
        retired_.clear();
        connections_.remove(nullptr);
    }

    list_type connections_;
    std::vector<connection_base*> retired_;
    int emitting_ = 0;
    Emission* emissions_ = nullptr;
};

template <class mt_policy, class... Args>
class _signal_args : public _signal_base_args<mt_policy, Args...> {
public:
    template <class dest_type>
    void Connect(dest_type* receiver, void (dest_type::*method)(Args...)) {
        lock_block<mt_policy> lock(this);
        this->Append(new _connection<dest_type, mt_policy, Args...>(receiver, method));
        receiver->AddSender(this);
    }

    void Emit(Args... args) { this->EmitAll(args...); }
};

template <class mt_policy = single_threaded>
using _signal_base0 = _signal_base_args<mt_policy>;
template <class arg1_type, class mt_policy = single_threaded>
using _signal_base1 = _signal_base_args<mt_policy, arg1_type>;
template <class arg1_type, class arg2_type, class mt_policy = single_threaded>
using _signal_base2 = _signal_base_args<mt_policy, arg1_type, arg2_type>;
template <class arg1_type, class arg2_type, class arg3_type, class mt_policy = single_threaded>
using _signal_base3 = _signal_base_args<mt_policy, arg1_type, arg2_type, arg3_type>;

template <class mt_policy = single_threaded>
using signal0 = _signal_args<mt_policy>;
template <class arg1_type, class mt_policy = single_threaded>
using signal1 = _signal_args<mt_policy, arg1_type>;
template <class arg1_type, class arg2_type, class mt_policy = single_threaded>
using signal2 = _signal_args<mt_policy, arg1_type, arg2_type>;
template <class arg1_type, class arg2_type, class arg3_type, class mt_policy = single_threaded>
using signal3 = _signal_args<mt_policy, arg1_type, arg2_type, arg3_type>;

template <class mt_policy = single_threaded>
using _connection_base0 = _connection_base<mt_policy>;
template <class arg1_type, class mt_policy = single_threaded>
using _connection_base1 = _connection_base<mt_policy, arg1_type>;
template <class arg1_type, class arg2_type, class mt_policy = single_threaded>
using _connection_base2 = _connection_base<mt_policy, arg1_type, arg2_type>;
template <class arg1_type, class arg2_type, class arg3_type, class mt_policy = single_threaded>
using _connection_base3 = _connection_base<mt_policy, arg1_type, arg2_type, arg3_type>;

template <class dest_type, class mt_policy = single_threaded>
using _connection0 = _connection<dest_type, mt_policy>;
template <class dest_type, class arg1_type, class mt_policy = single_threaded>
using _connection1 = _connection<dest_type, mt_policy, arg1_type>;
template <class dest_type, class arg1_type, class arg2_type, class mt_policy = single_threaded>
using _connection2 = _connection<dest_type, mt_policy, arg1_type, arg2_type>;
template <class dest_type, class arg1_type, class arg2_type, class arg3_type,
          class mt_policy = single_threaded>
using _connection3 = _connection<dest_type, mt_policy, arg1_type, arg2_type, arg3_type>;

}  // namespace sigslot
