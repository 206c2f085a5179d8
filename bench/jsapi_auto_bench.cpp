// A script call through the registered-member dispatch (name lookup, zone
// check, argument conversion, result wrapping) against calling the member
// function directly, in the same run; and the road a page call takes through
// the method's function object. Compare the times as ratios to the direct
// call.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <string>

#include "ScriptingCore/JSAPIAuto.h"

namespace {

class Scriptable : public FB::JSAPIAuto {
public:
    Scriptable() : FB::JSAPIAuto("bench") { defineMethod("work", FB::make_method(this, &Scriptable::work)); }

    // Kept out of inlining and interprocedural analysis, so the direct call
    // pays for a real call each time.
    __attribute__((noipa)) int work(int count, const std::string& text) {
        return count + static_cast<int>(text.size());
    }
};

void BM_DirectMemberCall(benchmark::State& state) {
    auto object = boost::make_shared<Scriptable>();
    int count = 5;
    const std::string text = "some text";
    for (auto _ : state) {
        benchmark::DoNotOptimize(count);
        int result = object->work(count, text);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DirectMemberCall);

void BM_ScriptCallThroughCallMethod(benchmark::State& state) {
    auto object = boost::make_shared<Scriptable>();
    const FB::VariantList args{5, "some text"};
    for (auto _ : state) {
        FB::variant result = object->callMethod("work", args);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ScriptCallThroughCallMethod);

void BM_ScriptCallThroughMethodObject(benchmark::State& state) {
    auto object = boost::make_shared<Scriptable>();
    const FB::JSAPIPtr function = object->methodObject(std::string("work"));
    const FB::VariantList args{5, "some text"};
    for (auto _ : state) {
        FB::variant result = function->callMethod("", args);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ScriptCallThroughMethodObject);

}  // namespace
