// Lock annotations that clang checks (-Wthread-safety): which mutex guards a
// member, which a function needs held or must not hold, which a type takes.
// Other compilers see nothing. The checked mutex and its guards are in
// base/mutex.h; std::mutex itself carries no annotation clang can follow.
#pragma once

#if defined(__clang__)
#define DUNLIN_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define DUNLIN_THREAD_ATTRIBUTE(x)
#endif

#define DUNLIN_CAPABILITY(x) DUNLIN_THREAD_ATTRIBUTE(capability(x))
#define DUNLIN_SCOPED_CAPABILITY DUNLIN_THREAD_ATTRIBUTE(scoped_lockable)
#define DUNLIN_GUARDED_BY(x) DUNLIN_THREAD_ATTRIBUTE(guarded_by(x))
#define DUNLIN_PT_GUARDED_BY(x) DUNLIN_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define DUNLIN_REQUIRES(...) DUNLIN_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define DUNLIN_ACQUIRE(...) DUNLIN_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define DUNLIN_RELEASE(...) DUNLIN_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define DUNLIN_EXCLUDES(...) DUNLIN_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define DUNLIN_ASSERT_CAPABILITY(x) DUNLIN_THREAD_ATTRIBUTE(assert_capability(x))
#define DUNLIN_RETURN_CAPABILITY(x) DUNLIN_THREAD_ATTRIBUTE(lock_returned(x))
// For the rare function whose locking the analysis cannot follow; say why beside it.
#define DUNLIN_NO_THREAD_SAFETY_ANALYSIS DUNLIN_THREAD_ATTRIBUTE(no_thread_safety_analysis)
