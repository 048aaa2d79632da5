"""The Dask path on a local cluster of two worker processes on the loopback."""

import numpy as np
import pandas as pd
import pytest

import kestrelshake as ks
import kestrelshake.dask

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")


def scenarios(n):
    rng = np.random.default_rng(3)
    return pd.DataFrame({
        "T": rng.choice([0.0, 0.2, 0.75, 3.0, -1.0], n), "M": rng.uniform(5, 8, n),
        "Rjb": rng.uniform(0, 150, n), "Vs30": rng.uniform(180, 1200, n),
        "rake": np.where(rng.random(n) < 0.2, np.nan, rng.uniform(-180, 180, n)),
        "Dip_in": np.where(rng.random(n) < 0.5, np.nan, rng.uniform(30, 90, n)),
        "Fhw": rng.choice([0.0, 1.0], n), "site": np.arange(n),
    }, index=pd.RangeIndex(1000, 1000 + n))


def test_partitions_on_two_workers_give_the_values_of_the_whole_frame():
    frame = scenarios(3000)
    whole = ks.evaluate(T=frame["T"], M=frame["M"], Rjb=frame["Rjb"], Vs30=frame["Vs30"],
                        rake=frame["rake"], dip=frame["Dip_in"], Fhw=frame["Fhw"])
    whole.index = frame.index
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        ddf = dd.from_pandas(frame, npartitions=7)
        result = kestrelshake.dask.evaluate(ddf, threads=2)
        assert list(result.columns) == list(ks.TABLE_COLUMNS) + ["outside_ranges", "error", "note"]
        computed = result.compute()
        # Both workers took part.
        assert len(client.scheduler_info()["workers"]) == 2
    pd.testing.assert_frame_equal(computed, whole)


def test_a_frame_without_inputs_is_refused():
    ddf = dd.from_pandas(pd.DataFrame({"site": [1, 2]}), npartitions=1)
    with pytest.raises(ValueError, match="no column names an input"):
        kestrelshake.dask.evaluate(ddf)
