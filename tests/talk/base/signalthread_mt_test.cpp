// The signal thread's life: work on a worker, the report on the owner,
// starting again, letting go and discarding while the work runs, and an
// owner whose queue dies first.
#include "talk/base/signalthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/wait_for.h"
#include "tests/talk/base/owner_pump.h"

using namespace talk_base;
using testsupport::DeliverPending;
using testsupport::DeliverUntil;

namespace {

// What a probe saw; outlives the probe.
struct Record {
    std::atomic<int> starting{0}, work{0}, stopping{0}, finished{0}, signals{0}, deleted{0};
    std::atomic<bool> continue_at_start{false}, continue_at_end{true}, work_returned{false};
    std::atomic<int> deleted_at_signal{-1};
    std::thread::id work_thread, signal_thread;

    // The gate the work waits at.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool stopping_seen = false;

    void Open() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
};

class Probe : public SignalThread {
public:
    explicit Probe(Record* record) : record_(record) {
        WorkDoneSignal.Connect(this, &Probe::OnDone);
    }
    using SignalThread::state;

protected:
    ~Probe() override { ++record_->deleted; }

    void WorkStarting() override { ++record_->starting; }
    void Work() override {
        ++record_->work;
        record_->work_thread = std::this_thread::get_id();
        record_->continue_at_start = ShouldContinue();
        {
            std::unique_lock<std::mutex> hold(record_->lock);
            record_->changed.wait_for(hold, std::chrono::seconds(10),
                                      [this] { return record_->open || record_->stopping_seen; });
        }
        record_->continue_at_end = ShouldContinue();
        record_->work_returned = true;
    }
    void WorkStopping() override {
        ++record_->stopping;
        std::lock_guard<std::mutex> hold(record_->lock);
        record_->stopping_seen = true;
        record_->changed.notify_all();
    }
    void WorkFinished() override { ++record_->finished; }

private:
    void OnDone(SignalThread* thread) {
        EXPECT_EQ(this, thread);
        record_->signal_thread = std::this_thread::get_id();
        record_->deleted_at_signal = record_->deleted.load();
        ++record_->signals;
    }

    Record* record_;
};

TEST(SignalThread, WorksOnAWorkerReportsOnTheOwnerAndCanRunAgain) {
    Record record;
    auto* probe = new Probe(&record);
    probe->Begin();
    probe->Begin();  // already running: still one worker
    EXPECT_EQ(STATE_RUNNING, probe->state());
    record.Open();
    ASSERT_TRUE(DeliverUntil([&] { return record.signals == 1; }));
    EXPECT_EQ(1, record.starting);
    EXPECT_EQ(1, record.work);
    EXPECT_EQ(1, record.finished);
    EXPECT_TRUE(record.continue_at_start);
    EXPECT_NE(std::this_thread::get_id(), record.work_thread);
    EXPECT_EQ(std::this_thread::get_id(), record.signal_thread);
    EXPECT_EQ(STATE_COMPLETE, probe->state());

    // A second run gets a worker that has not been told to quit.
    probe->Begin();
    ASSERT_TRUE(DeliverUntil([&] { return record.signals == 2; }));
    EXPECT_EQ(2, record.work);
    EXPECT_TRUE(record.continue_at_start);
    EXPECT_TRUE(record.continue_at_end);

    probe->LetGo();
    EXPECT_EQ(1, record.deleted);
}

TEST(SignalThread, LetGoWhileRunningReportsThenDeletesItself) {
    Record record;
    auto* probe = new Probe(&record);
    probe->Begin();
    probe->LetGo();
    EXPECT_EQ(0, record.deleted);
    record.Open();
    ASSERT_TRUE(DeliverUntil([&] { return record.deleted == 1; }));
    EXPECT_EQ(1, record.signals);
    EXPECT_EQ(0, record.deleted_at_signal);
}

TEST(SignalThread, DiscardAndWaitReturnsOnceTheWorkerEndedWithoutAReport) {
    Record record;
    auto* probe = new Probe(&record);
    probe->Begin();
    ASSERT_TRUE(testsupport::waitUntil([&] { return record.work == 1; }));
    probe->Discard(true);
    EXPECT_TRUE(record.work_returned);
    EXPECT_FALSE(record.continue_at_end);  // the work saw it was to stop
    EXPECT_EQ(1, record.stopping);
    EXPECT_EQ(1, record.deleted);
    DeliverPending();  // a report the worker queued died with the object
    EXPECT_EQ(0, record.signals);
}

TEST(SignalThread, DiscardWithoutWaitingGoesWhenTheWorkersEndArrives) {
    Record record;
    auto* probe = new Probe(&record);
    probe->Begin();
    probe->Discard(false);
    probe->Discard(false);  // already stopping: nothing more
    EXPECT_EQ(0, record.deleted);
    ASSERT_TRUE(DeliverUntil([&] { return record.deleted == 1; }));
    EXPECT_EQ(1, record.finished);
    EXPECT_EQ(0, record.signals);
    EXPECT_EQ(1, record.stopping);
}

TEST(SignalThread, NeverStartedItGoesOnDiscardButNotOnLetGo) {
    Record record;
    auto* probe = new Probe(&record);
    probe->LetGo();  // only a complete or running one can be let go
    EXPECT_EQ(0, record.deleted);
    probe->Discard(false);
    EXPECT_EQ(1, record.deleted);
    EXPECT_EQ(0, record.work);
}

TEST(SignalThread, AnOwnerWhoseQueueDiesFirstGetsNoReport) {
    Record record;
    Probe* probe = nullptr;
    std::thread owner_thread([&] {
        AutoThread owner;
        probe = new Probe(&record);
        probe->Begin();
    });  // the owner's queue is gone from here on
    owner_thread.join();
    record.Open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return record.work_returned.load(); }));
    probe->Discard(true);
    EXPECT_EQ(1, record.deleted);
    EXPECT_EQ(0, record.signals);
    EXPECT_EQ(0, record.finished);
}

// Deletes itself while its work still runs: the worker must be stopped and
// joined before the lock it takes goes.
class SelfDeleting : public SignalThread {
public:
    explicit SelfDeleting(Record* record) : record_(record) {}
    void DeleteNow() { delete this; }

protected:
    ~SelfDeleting() override { ++record_->deleted; }
    // Once the object is being deleted only its SignalThread part is left:
    // the work keeps to that and to what it copied.
    void Work() override {
        Record* record = record_;
        SignalThread* self = this;
        ++record->work;
        while (self->ShouldContinue()) {
            std::unique_lock<std::mutex> hold(record->lock);
            record->changed.wait_for(hold, std::chrono::milliseconds(1));
        }
        record->work_returned = true;
    }

private:
    Record* record_;
};

TEST(SignalThread, DeletingItWhileTheWorkRunsStopsTheWorkerFirst) {
    Record record;
    auto* thread = new SelfDeleting(&record);
    thread->Begin();
    ASSERT_TRUE(testsupport::waitUntil([&] { return record.work == 1; }));
    thread->DeleteNow();
    EXPECT_TRUE(record.work_returned);
    EXPECT_EQ(1, record.deleted);
    DeliverPending();
}

}  // namespace
