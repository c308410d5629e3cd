// Stands in front of expat's own expat_external.h in the consumer build: a program
// built against the installed package must need none of expat's headers.
#error "expat's headers are hidden from the consumer build"
