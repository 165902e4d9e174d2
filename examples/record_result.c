/* Writes a text durably through the library, as a host daemon would. */
#include <stdio.h>

#include "trellane.h"

int main(void) {
  char echo[8] = "";
  SetTextToFilenVerify("/efs/FactoryApp/fdata", "N0NN", echo);
  printf("wrote %s\n", echo);
  return 0;
}
