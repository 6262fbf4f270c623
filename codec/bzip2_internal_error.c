/* The handler libbzip2 calls on an internal consistency failure when it is
   built without stdio (the Windows build compiles it so). Its checks guard
   states the decoder cannot reach; the library's own handler would print and
   exit, which a GUI installer must not do, so this one returns and lets the
   call fail. */
void bz_internal_error(int errcode);

void bz_internal_error(int errcode) { (void)errcode; }
