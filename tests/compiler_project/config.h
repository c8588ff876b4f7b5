/* The build's configuration: logging on, tracing off. */
#define WITH_LOG 1
#undef WITH_TRACE
