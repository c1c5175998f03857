// Preloaded ahead of the sanitizer runtimes when the harnesses fuzz the sanitizer build.
//
// The AddressSanitizer runtime defines weak, empty versions of the coverage callbacks through which
// atheris hands libFuzzer the counters of the instrumented Python code. Preloaded first, the runtime's
// versions are the ones every later library binds to: the counters never reach libFuzzer, which then
// sees no coverage at all and shrinks its corpus to a single one-byte input. These definitions come
// first in the lookup order instead and pass each call on to the libFuzzer inside atheris (the shared
// object named by VANTREL_ATHERIS_CORE), already loaded by the time the first counters are registered.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

static void* fuzzer_symbol(const char* name) {
    const char* path = getenv("VANTREL_ATHERIS_CORE");
    if (path == NULL) return NULL;
    void* library = dlopen(path, RTLD_NOLOAD | RTLD_LAZY);
    // A handle searches its own object first: this finds atheris's definition, not the one below.
    return library == NULL ? NULL : dlsym(library, name);
}

typedef void (*counters_init_fn)(uint8_t*, uint8_t*);
typedef void (*pcs_init_fn)(const uintptr_t*, const uintptr_t*);
typedef void (*compare_fn)(uint64_t, uint64_t);

void __sanitizer_cov_8bit_counters_init(uint8_t* begin, uint8_t* end) {
    counters_init_fn target = (counters_init_fn)fuzzer_symbol("__sanitizer_cov_8bit_counters_init");
    if (target != NULL) target(begin, end);
}

void __sanitizer_cov_pcs_init(const uintptr_t* begin, const uintptr_t* end) {
    pcs_init_fn target = (pcs_init_fn)fuzzer_symbol("__sanitizer_cov_pcs_init");
    if (target != NULL) target(begin, end);
}

// Comparisons arrive once per instrumented Python comparison: the target is looked up once, and the
// call is a tail call so that libFuzzer still sees the caller's return address.
static compare_fn compare_target;
static compare_fn const_compare_target;

void __sanitizer_cov_trace_cmp8(uint64_t a, uint64_t b) {
    if (compare_target == NULL) compare_target = (compare_fn)fuzzer_symbol("__sanitizer_cov_trace_cmp8");
    if (compare_target != NULL) compare_target(a, b);
}

void __sanitizer_cov_trace_const_cmp8(uint64_t a, uint64_t b) {
    if (const_compare_target == NULL)
        const_compare_target = (compare_fn)fuzzer_symbol("__sanitizer_cov_trace_const_cmp8");
    if (const_compare_target != NULL) const_compare_target(a, b);
}
