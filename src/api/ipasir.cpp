// The C functions of parvel/ipasir.h over the incremental solver. Every
// entry catches whatever the engine throws (memory running out is the only
// thing it throws) so that no C++ exception reaches a C caller: the
// solver is then marked broken and answers unknown from then on.
#include "parvel/ipasir.h"

#include <new>

#include "api/incremental.h"

#ifndef PARVEL_VERSION
#define PARVEL_VERSION "unknown"
#endif

using parvel::api::Incremental;

namespace {

Incremental* solverOf(void* s) { return static_cast<Incremental*>(s); }

template <class F>
auto guarded(void* s, F f, decltype(f()) onFailure) noexcept -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        if (s != nullptr) solverOf(s)->markBroken();
        return onFailure;
    }
}

template <class F>
void guardedVoid(void* s, F f) noexcept {
    try {
        f();
    } catch (...) {
        if (s != nullptr) solverOf(s)->markBroken();
    }
}

}  // namespace

extern "C" {

const char* ipasir_signature(void) { return "parvel " PARVEL_VERSION; }

void* ipasir_init(void) { return new (std::nothrow) Incremental(); }

void ipasir_release(void* solver) { delete solverOf(solver); }

void ipasir_add(void* solver, int lit_or_zero) {
    guardedVoid(solver, [&] { solverOf(solver)->add(lit_or_zero); });
}

void ipasir_assume(void* solver, int lit) {
    guardedVoid(solver, [&] { solverOf(solver)->assume(lit); });
}

int ipasir_solve(void* solver) {
    return guarded(
        solver, [&] { return solverOf(solver)->solve(); }, Incremental::answerUnknown);
}

int ipasir_val(void* solver, int lit) {
    return guarded(
        solver, [&] { return solverOf(solver)->val(lit); }, 0);
}

int ipasir_failed(void* solver, int lit) {
    return guarded(
        solver, [&] { return solverOf(solver)->failed(lit) ? 1 : 0; }, 0);
}

void ipasir_set_terminate(void* solver, void* data, int (*terminate)(void* data)) {
    guardedVoid(solver, [&] { solverOf(solver)->setTerminate(data, terminate); });
}

void ipasir_set_learn(void* solver, void* data, int max_length, void (*learn)(void* data, int* clause)) {
    guardedVoid(solver, [&] { solverOf(solver)->setLearn(data, max_length, learn); });
}

}  // extern "C"
