// Edition codes until the edition bootstrap is in place: the generic edition.
extern "C" {
int U_ISP_NAME = 0;
int U_ISP_MINOR_NAME = 0;
}
