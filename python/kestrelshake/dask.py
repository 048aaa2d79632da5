"""Scenarios of a Dask DataFrame, evaluated partition by partition.

    import dask.dataframe as dd, kestrelshake.dask
    ddf = dd.from_pandas(scenarios, npartitions=8)     # columns T, M, Rjb, Vs30, rake, ...
    result = kestrelshake.dask.evaluate(ddf).compute()

Each partition goes through kestrelshake.evaluate() on the worker that holds it
(every worker loads the tables once, from its own KESTRELSHAKE_DATA or the
installed data); a scenario's numbers do not depend on its partition or worker,
so the result equals evaluate() on the whole frame, row for row.
"""

import numpy as np

import kestrelshake as _ks


def _input_columns(columns):
    """The frame's columns that name an input of evaluate(), by argument spelling."""
    names = [c for c in columns if c in _ks._ALIAS]
    if not names:
        raise ValueError("no column names an input of kestrelshake.evaluate ("
                         + ", ".join(_ks._ARGUMENTS) + ")")
    return names


def _evaluate_partition(partition, names, threads):
    result = _ks.evaluate(threads=threads, **{c: partition[c].to_numpy(dtype=np.float64) for c in names})
    result.index = partition.index
    return result


def evaluate(ddf, *, threads=1):
    """Evaluates a Dask DataFrame of scenarios partition by partition.

    ddf: a dask.dataframe.DataFrame whose columns named like the arguments of
    kestrelshake.evaluate() (T, M, Rjb, Vs30, rake, dip, Fhw, Az, ... or the
    record names Dip_in, Fhw_in, ...) hold the inputs; NaN is unspecified and
    other columns are not used. threads: threads per partition.

    Returns a lazy Dask DataFrame with the columns of kestrelshake.evaluate()
    (the table's 52 columns, "outside_ranges" and "error") and ddf's index;
    .compute() runs it.
    """
    names = _input_columns(ddf.columns)
    empty = ddf._meta.iloc[:0]
    meta = _evaluate_partition(empty.astype({c: np.float64 for c in names}), names, 1)
    return ddf.map_partitions(_evaluate_partition, names, threads, meta=meta)
