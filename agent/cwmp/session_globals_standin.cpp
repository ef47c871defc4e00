// Stand-in: the envelope count belongs to the session handler. Weak, so that
// the handler's definition takes over; delete this file when it lands.
extern "C" {
__attribute__((weak)) unsigned cpe_env_num;
}
