/* The mark of what libparvel exports. The library is compiled with every
 * symbol hidden; the functions and classes of <parvel/ipasir.h> and
 * <parvel/parvel.h> carry PARVEL_API, so that a shared libparvel exports
 * exactly them. In a program that uses the library the mark is harmless. */
#ifndef PARVEL_EXPORT_H
#define PARVEL_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define PARVEL_API __attribute__((visibility("default")))
#else
#define PARVEL_API
#endif

#endif /* PARVEL_EXPORT_H */
