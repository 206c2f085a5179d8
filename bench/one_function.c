/* The smallest shared library: one exported function. The plug-in loading
   benchmark opens it as its baseline. */
int one_function(void) { return 1; }
