/* The README's C example, built as C (C99, pedantic): the header is plain C
 * and the library links as a C program links it. */
#include <haoduan/haoduan.h>
#include <stdio.h>

int main(int argc, char** argv) {
  haoduan_data* h;
  haoduan_record r;
  int i;
  if (haoduan_open(NULL, &h) != HAODUAN_OK) {
    fprintf(stderr, "%s\n", haoduan_errmsg(h));
    haoduan_close(h);
    return 1;
  }
  for (i = 1; i < argc; ++i) {
    if (haoduan_lookup(h, argv[i], &r) == HAODUAN_NOT_A_NUMBER) {
      printf("%s: %s\n", argv[i], r.reason);
    } else {
      printf("%s %s %s\n", r.province, r.city, r.carrier);
    }
  }
  haoduan_close(h);
  return 0;
}
