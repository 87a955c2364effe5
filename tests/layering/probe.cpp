// A translation unit of one header, named when it is built: the layering tests compile it with
// a library's include roots to see whether that library can reach the header.
#include TANGORYL_PROBE_HEADER
