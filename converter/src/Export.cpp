// The shared library's own translation unit. Everything it exports comes from the
// converter's code; loading and unloading it do nothing of the library's own.
