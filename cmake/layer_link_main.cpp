// The program of the link-direction check: it calls nothing; the check is that
// the whole archive of one layer links against the layers below it alone.
int main() { return 0; }
