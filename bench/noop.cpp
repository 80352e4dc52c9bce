// The start of a process and nothing else, linked as sampleconv is: what a
// loop of one process per file costs before any work (bench/run B7).
int main() { return 0; }
