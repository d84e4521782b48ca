// Defines one global int, zero-initialized because it has static storage duration.
int tmp_anchor;
