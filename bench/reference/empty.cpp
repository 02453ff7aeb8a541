// What the C++ runtime allocates by itself, before and after main.
int main() {}
