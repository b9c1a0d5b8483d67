/* parvel's incremental SAT interface for C and C++ programs: the ten
 * functions every IPASIR-compatible solver offers, so a program written
 * against another solver's interface links parvel unchanged.
 *
 * Literals are non-zero ints: variable v (v >= 1) as v, its negation as -v.
 * Variables need no declaration: any variable may appear in any clause or
 * assumption at any time, up to 2^30 - 1. A solver answers 0 (unknown) to
 * every solve once it was given a literal beyond that.
 *
 * States. A solver is in INPUT after init, add and assume; in SAT or
 * UNSAT after a solve that answered 10 or 20; INPUT again after one that
 * was terminated. ipasir_val is meaningful in SAT, ipasir_failed in UNSAT;
 * called in another state they answer 0.
 *
 * Threads. One solver is used by one thread at a time; separate solvers
 * may be used by separate threads at once. The callbacks run on the thread
 * that called ipasir_solve, during that call.
 *
 * Errors. No C++ exception leaves these functions. A solver that runs out
 * of memory answers 0 to this and every later solve.
 *
 * Build: include <parvel/ipasir.h> and link libparvel, e.g.
 *   cc prog.c $(pkg-config --cflags parvel) $(pkg-config --libs --static parvel)
 * or, with CMake, find_package(parvel) and target_link_libraries(prog
 * PRIVATE parvel::parvel).
 */
#ifndef PARVEL_IPASIR_H
#define PARVEL_IPASIR_H

#include "export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The solver's name and version, e.g. "parvel 0.1.0"; a static string. */
PARVEL_API const char* ipasir_signature(void);

/* A new solver in state INPUT, or NULL when memory is short. Release it
 * with ipasir_release. */
PARVEL_API void* ipasir_init(void);

/* Frees the solver and everything it holds; NULL is accepted. */
PARVEL_API void ipasir_release(void* solver);

/* Adds a literal to the clause being built, or ends it with 0: the clause
 * then becomes part of the formula for every later solve. Repeated
 * literals are merged; a clause holding a literal and its negation is
 * always satisfied and dropped; the empty clause makes the formula
 * unsatisfiable. State becomes INPUT. */
PARVEL_API void ipasir_add(void* solver, int lit_or_zero);

/* Assumes the literal true for the next solve only; the assumptions are
 * cleared when that solve returns. State becomes INPUT. */
PARVEL_API void ipasir_assume(void* solver, int lit);

/* Searches for a model of the formula under the assumptions: 10 when one
 * is found (state SAT), 20 when there is none (state UNSAT), 0 when the
 * terminate callback asked to stop (state INPUT). Clauses added afterwards
 * are kept: the solver goes on from what it has learned. */
PARVEL_API int ipasir_solve(void* solver);

/* In state SAT: lit when the literal is true in the model found, -lit when
 * it is false, 0 for a variable the formula and the assumptions never
 * mentioned (either value satisfies them). */
PARVEL_API int ipasir_val(void* solver, int lit);

/* In state UNSAT: 1 when the assumption lit is part of the reason for the
 * answer (the formula and the failed assumptions alone are
 * unsatisfiable), else 0. With no failed assumption at all the formula
 * itself is unsatisfiable. */
PARVEL_API int ipasir_failed(void* solver, int lit);

/* Installs a callback that ipasir_solve polls at every restart and every
 * few thousand conflicts (typically within milliseconds); a non-zero
 * answer makes that solve return 0. NULL removes it. */
PARVEL_API void ipasir_set_terminate(void* solver, void* data, int (*terminate)(void* data));

/* Installs a callback that receives every clause the search learns with
 * at most max_length literals, as a zero-terminated array valid during
 * the call only; each is implied by the formula alone, whatever the
 * assumptions. NULL removes it. */
PARVEL_API void ipasir_set_learn(void* solver, void* data, int max_length, void (*learn)(void* data, int* clause));

#ifdef __cplusplus
}
#endif

#endif /* PARVEL_IPASIR_H */
