// A frame clock for the list benchmark, preloaded (LD_PRELOAD) into a Qt
// Quick program that draws through GLX: for every frame it writes one line
// to the file named by FRAME_CLOCK_LOG,
//
//     <start ns> <swapped ns> <GUI thread CPU ns>
//
// the monotonic time at which the render thread made its context current
// for the frame, the time glXSwapBuffers returned, and the CPU time the
// process's first thread (Qt's GUI thread) has used so far. The benchmark
// takes a frame's cost as its render time plus the GUI thread's CPU since
// the frame before, so work on either thread counts, and both programs
// compared are measured by the same code in the same way.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef int Bool;
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID GLXDrawable;
typedef struct __GLXcontextRec *GLXContext;

static int logFd = -1;
static clockid_t guiClock;
static __thread long long frameStart;

static long long now(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

__attribute__((constructor)) static void openLog(void)
{
    const char *path = getenv("FRAME_CLOCK_LOG");
    if (!path || pthread_getcpuclockid(pthread_self(), &guiClock) != 0)
        return;
    logFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static void *next(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

Bool glXMakeCurrent(Display *display, GLXDrawable drawable, GLXContext context)
{
    static Bool (*real)(Display *, GLXDrawable, GLXContext);
    if (!real)
        real = (Bool(*)(Display *, GLXDrawable, GLXContext))next("glXMakeCurrent");
    frameStart = now(CLOCK_MONOTONIC);
    return real(display, drawable, context);
}

Bool glXMakeContextCurrent(Display *display, GLXDrawable draw, GLXDrawable read, GLXContext context)
{
    static Bool (*real)(Display *, GLXDrawable, GLXDrawable, GLXContext);
    if (!real)
        real = (Bool(*)(Display *, GLXDrawable, GLXDrawable, GLXContext))next("glXMakeContextCurrent");
    frameStart = now(CLOCK_MONOTONIC);
    return real(display, draw, read, context);
}

void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    static void (*real)(Display *, GLXDrawable);
    if (!real)
        real = (void (*)(Display *, GLXDrawable))next("glXSwapBuffers");
    real(display, drawable);
    if (logFd < 0)
        return;
    char line[96];
    const int length = snprintf(line, sizeof line, "%lld %lld %lld\n", frameStart, now(CLOCK_MONOTONIC), now(guiClock));
    if (length > 0)
        (void)!write(logFd, line, (size_t)length);
}
