// The LZBAH suite's test-only stream reader, built into this suite as well: the mode-switch
// tests read the token streams of archives made from media.
#include "../lzbah/stream_reader.cpp"
