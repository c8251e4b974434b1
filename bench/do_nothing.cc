// do_nothing: a C++ program that does nothing, linked as morvidan and morvidan-feed are (static,
// position-independent). What it costs to start and end is the floor under any run of theirs.
int main() { return 0; }
