// The source that the configure check names twice.
int SharedValue() {
    return 1;
}
