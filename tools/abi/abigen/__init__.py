"""The generator of the .NET layer's glue from managed/abi/operations.toml, one module per file
it writes: c_header, c_exports, cs_operations (with cs_handles and typed), arms, surface and
kind_table; the table's rows are read by table, in the words of kinds; cli writes and checks."""
