/* A C program that links the installed library through pkg-config and
 * the IPASIR header: an incremental sequence with assumptions, failed
 * literals and a terminated search. Exits 0 when every answer is right. */
#include <parvel/ipasir.h>
#include <stdio.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static void clause(void* s, const int* lits) {
    while (*lits != 0) ipasir_add(s, *lits++);
    ipasir_add(s, 0);
}

static int stop_now(void* data) {
    ++*(int*)data;
    return 1;
}

int main(void) {
    void* s = ipasir_init();
    static const int c1[] = {1, 2, 0}, c2[] = {-1, 2, 0}, c3[] = {-2, 3, 0}, c4[] = {-3, 4, 0};
    clause(s, c1);
    clause(s, c2);
    clause(s, c3);
    check(ipasir_solve(s) == 10, "satisfiable");
    check(ipasir_val(s, 2) == 2 && ipasir_val(s, 3) == 3, "model");
    ipasir_assume(s, -3);
    check(ipasir_solve(s) == 20, "unsatisfiable under -3");
    check(ipasir_failed(s, -3) == 1, "-3 failed");
    check(ipasir_solve(s) == 10, "assumptions cleared");
    clause(s, c4);
    ipasir_assume(s, -4);
    ipasir_assume(s, 9);
    check(ipasir_solve(s) == 20, "unsatisfiable under -4");
    check(ipasir_failed(s, -4) == 1, "-4 failed");
    int polls = 0;
    ipasir_set_terminate(s, &polls, stop_now);
    check(ipasir_solve(s) == 0 && polls > 0, "terminated");
    ipasir_set_terminate(s, NULL, NULL);
    check(ipasir_solve(s) == 10 && ipasir_val(s, 4) == 4, "satisfiable again");
    printf("%s: %s\n", ipasir_signature(), failures == 0 ? "ok" : "wrong answers");
    ipasir_release(s);
    return failures == 0 ? 0 : 1;
}
