-- Row changes for the realtime hub. Tables attach the trigger (its arguments are no longer read and
-- may stay for older schema files):
--   CREATE TRIGGER … AFTER INSERT OR UPDATE OR DELETE ON … FOR EACH ROW
--   EXECUTE FUNCTION realtime.notify_change();
-- A notice carries the row as the change left it (the old row of a DELETE): inline when it fits a
-- notice, else parked in a side table that every server's hub reads as it delivers and sweeps once
-- no delivery can still want the row. The hub judges each subscriber's right to see that row
-- itself, so nothing a subscriber may not see travels on. The notice names the user whose request
-- wrote the row ("by"; empty for the server's own writes), so that writers take turns at the hub.
CREATE SCHEMA IF NOT EXISTS realtime;
REVOKE ALL ON SCHEMA realtime FROM PUBLIC;

DROP TABLE IF EXISTS realtime.deleted_rows;
CREATE UNLOGGED TABLE IF NOT EXISTS realtime.parked_rows (
  id         bigserial PRIMARY KEY,
  row_data   jsonb NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE OR REPLACE FUNCTION realtime.notify_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  row_data jsonb := CASE WHEN TG_OP = 'DELETE' THEN to_jsonb(OLD) ELSE to_jsonb(NEW) END;
  notice   jsonb;
  ref      bigint;
BEGIN
  notice := jsonb_build_object(
    'schema', TG_TABLE_SCHEMA, 'table', TG_TABLE_NAME, 'type', TG_OP, 'id', row_data -> 'id',
    'by', coalesce(current_setting('request.jwt.claim.sub', true), ''),
    'commit_timestamp', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'));
  IF octet_length(row_data::text) + octet_length(notice::text) < 7000 THEN
    notice := notice || jsonb_build_object('row', row_data);
  ELSE
    INSERT INTO realtime.parked_rows (row_data) VALUES (row_data) RETURNING id INTO ref;
    notice := notice || jsonb_build_object('row_ref', ref);
  END IF;
  PERFORM pg_notify('olvar_realtime', notice::text);
  RETURN NULL;
END
$$;
