// A test of its own that links the fixture of Shared.cpp.
int SharedValue();

int LinkingValue() {
    return SharedValue();
}
