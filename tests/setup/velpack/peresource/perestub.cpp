// perestub.cpp - the smallest program the resource writer's tests write into and then run.
int main() { return 42; }
