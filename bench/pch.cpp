// Holds the benchmarks' shared precompiled header.
