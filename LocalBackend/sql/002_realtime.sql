-- Row changes for the realtime hub. Tables attach the trigger with their filter columns as arguments:
--   CREATE TRIGGER … AFTER INSERT OR UPDATE OR DELETE ON … FOR EACH ROW
--   EXECUTE FUNCTION realtime.notify_change('board_id');
-- A notice names the row by its "id" and carries the filter columns; the hub reads the row itself,
-- as each subscriber, so nothing a subscriber may not see travels on. A deleted row cannot be read
-- back, so its old values come along: inline when they fit a notice, else parked in a side table.
CREATE SCHEMA IF NOT EXISTS realtime;
REVOKE ALL ON SCHEMA realtime FROM PUBLIC;

CREATE UNLOGGED TABLE IF NOT EXISTS realtime.deleted_rows (
  id         bigserial PRIMARY KEY,
  old_row    jsonb NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE OR REPLACE FUNCTION realtime.notify_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
  row_data jsonb := CASE WHEN TG_OP = 'DELETE' THEN to_jsonb(OLD) ELSE to_jsonb(NEW) END;
  filters  jsonb := '{}'::jsonb;
  notice   jsonb;
  ref      bigint;
BEGIN
  FOR i IN 0 .. TG_NARGS - 1 LOOP
    filters := filters || jsonb_build_object(TG_ARGV[i], row_data -> TG_ARGV[i]);
  END LOOP;
  notice := jsonb_build_object(
    'schema', TG_TABLE_SCHEMA, 'table', TG_TABLE_NAME, 'type', TG_OP, 'id', row_data -> 'id',
    'filters', filters,
    'commit_timestamp', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'));
  IF TG_OP = 'DELETE' THEN
    IF octet_length(row_data::text) + octet_length(notice::text) < 7000 THEN
      notice := notice || jsonb_build_object('old_row', row_data);
    ELSE
      INSERT INTO realtime.deleted_rows (old_row) VALUES (row_data) RETURNING id INTO ref;
      notice := notice || jsonb_build_object('old_row_ref', ref);
    END IF;
  END IF;
  PERFORM pg_notify('olvar_realtime', notice::text);
  RETURN NULL;
END
$$;
