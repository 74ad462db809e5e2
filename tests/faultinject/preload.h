/* What the preload libraries share: reaching the real call behind the one they stand in
 * for, and the mode argument of an open. */
#ifndef SUITE_PRELOAD_H
#define SUITE_PRELOAD_H

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

/* the call the library stands in front of, looked up once */
#define REAL(ret, name, args)      \
    static ret(*real_##name) args; \
    if (!real_##name) real_##name = (ret(*) args)dlsym(RTLD_NEXT, #name)

/* the mode argument of an open that may create the file */
#define TAKE_MODE(flags)                   \
    mode_t mode = 0;                       \
    if ((flags) & (O_CREAT | O_TMPFILE)) { \
        va_list ap;                        \
        va_start(ap, flags);               \
        mode = va_arg(ap, mode_t);         \
        va_end(ap);                        \
    }

#endif
